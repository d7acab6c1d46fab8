#include "framework/controlcolor.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace ControlColor {

namespace {

struct SystemColour
{
    int index;
    QPalette::ColorRole role;
};

// Windows' COLOR_* indexes with the palette role that plays the same part.
// The first entry of a role is the one written back for it.
constexpr SystemColour systemColours[] = {
    {5, QPalette::Base},             // window (edit background)
    {15, QPalette::Button},          // button face
    {8, QPalette::Text},             // window text
    {18, QPalette::ButtonText},      // button text
    {13, QPalette::Highlight},       // highlight
    {14, QPalette::HighlightedText}, // highlight text
    {16, QPalette::Dark},            // button shadow
    {20, QPalette::Light},           // button highlight
    {21, QPalette::Shadow},          // 3D dark shadow
    {22, QPalette::Midlight},        // 3D light
    {23, QPalette::ToolTipText},     // info text
    {24, QPalette::ToolTipBase},     // info background
    {26, QPalette::Link},            // hot-tracked item
    {17, QPalette::PlaceholderText}, // grey text
    {4, QPalette::Window},           // menu
    {12, QPalette::Window},          // application workspace
    {1, QPalette::Window},           // desktop
    {7, QPalette::WindowText},       // menu text
    {10, QPalette::Button},          // active border
    {11, QPalette::Button},          // inactive border
};

} // namespace

bool roleForSystemIndex(int index, QPalette::ColorRole *role)
{
    for (const SystemColour &c : systemColours) {
        if (c.index == index) {
            *role = c.role;
            return true;
        }
    }
    return false;
}

int systemIndexForRole(QPalette::ColorRole role)
{
    if (role == QPalette::Window)
        return 15; // a widget's own background is the button face on Windows
    for (const SystemColour &c : systemColours) {
        if (c.role == role)
            return c.index;
    }
    return -1;
}

QColor resolve(qint32 value)
{
    if (value & systemBit) {
        QPalette::ColorRole role;
        if (roleForSystemIndex(int(quint32(value) & 0xFFFFu), &role))
            return QApplication::palette().color(role);
        return QApplication::palette().color(QPalette::Window);
    }
    const quint32 v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint32 fromColor(const QColor &colour)
{
    return qint32(quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16));
}

qint32 of(const QWidget *widget)
{
    const QVariant stored = widget->property(propertyName);
    if (stored.isValid())
        return stored.toInt();
    const int index = systemIndexForRole(widget->backgroundRole());
    if (index >= 0)
        return qint32(quint32(systemBit) | quint32(index));
    return fromColor(widget->palette().color(widget->backgroundRole()));
}

void apply(QWidget *widget, qint32 value)
{
    widget->setProperty(propertyName, value);
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), resolve(value));
    widget->setPalette(palette);
}

} // namespace ControlColor
