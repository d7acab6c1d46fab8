/*
 * Builds a fixed-size about box from absolutely placed widgets: a picture, five information
 * labels, a scrolling title and an OK button that accepts the dialog. fitInside() shrinks each
 * text label so it stays inside the box where this machine's fonts draw wider. A timer started in
 * the constructor moves the title left on every tick. An event filter on the last label turns a
 * mouse release on it into a Label6Click() call.
 */
#include "shell/about.h"

#include "shell/artwork.h"
#include "window/guard.h"
#include "window/look.h"

#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {

// Creates a child label at a fixed spot, sized to its text; the parent owns it.
QLabel *textLabel(QWidget *parent, const QString &name, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(left, top);
    l->adjustSize();
    return l;
}

/// Keeps \a label's text inside the box: where the font on this machine draws
/// it wider than the room up to \a right, the font gets smaller until it fits.
void fitInside(QLabel *label, int right)
{
    QFont f = label->font();
    // An explicit pixel size is used as is; a point-sized font is converted through QFontInfo so
    // the loop can count down in pixels.
    int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    // One pixel per step, with adjustSize() refreshing width() for the next test. It stops at 8
    // pixels even if the text still overflows.
    while (label->x() + label->width() > right && pixels > 8) {
        f.setPixelSize(--pixels);
        label->setFont(f);
        label->adjustSize();
    }
}

} // namespace

Tf_about::Tf_about(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("f_about"));
    setWindowTitle(QStringLiteral("關於"));
    // All positions below are fixed pixel coordinates inside this 325 by 198 box.
    setFixedSize(325, 198);
    setFont(Look::font(QStringLiteral("MS Sans Serif"), 12));
    Look::setBackground(this, Look::buttonFace());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 32, 109, 128);
    Image1->setScaledContents(true);
    // The picture is requested at the label's own size and also scaled to it.
    Image1->setPixmap(Artwork::aboutPicture(Image1->size()));

    Label1 = textLabel(this, QStringLiteral("Label1"), QStringLiteral("系統名稱：Tavren企業管理系統"), 112, 40);
    Label3 = textLabel(this, QStringLiteral("Label3"), QStringLiteral("版本號:"), 112, 63);
    Label4 = textLabel(this, QStringLiteral("Label4"), QStringLiteral("版本更新日期：2003-8"), 112, 85);
    Label5 = textLabel(this, QStringLiteral("Label5"), QStringLiteral("服務電話：(02) 2700-1234"), 112, 109);
    Label6 = textLabel(this, QStringLiteral("Label6"), QStringLiteral("電郵：service@tavren.example"), 112, 133);
    for (QLabel *l : {Label5, Label6}) {
        Look::setTextColour(l, Look::green());
        l->adjustSize();
    }
    // The right limit is 321, four pixels inside the box's edge.
    for (QLabel *l : {Label1, Label3, Label4, Label5, Label6})
        fitInside(l, width() - 4);
    Label6->installEventFilter(this);

    // Created after the other labels so that it passes over them while scrolling.
    Label2 = new QLabel(QStringLiteral("Tavren企業管理系統"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The width of 190 is what the timer's wrap point of -190 is based on.
    Label2->setGeometry(123, 8, 190, 25);
    Label2->setFont(Look::font(QStringLiteral("細明體"), 21, true));
    Look::setTextColour(Label2, Look::blue());
    Look::setBackground(Label2, Look::activeBorder());

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setGeometry(128, 160, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // The timer belongs to the box and keeps running while the box is hidden.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Two pixels per 40 ms tick moves the title 50 pixels a second.
    Timer1->setInterval(40);
    connect(Timer1, &QTimer::timeout, this, guard([this] { Timer1Timer(); }));
    Timer1->start();
}

void Tf_about::Timer1Timer()
{
    // Below -190 the title is wholly off the left edge and jumps to 332, just past the right edge.
    // From 332 it takes 262 moves to reach -192 and one more tick to wrap, about 10.5 seconds a
    // cycle.
    if (Label2->x() < -190)
        Label2->move(332, Label2->y());
    else
        Label2->move(Label2->x() - 2, Label2->y());
}

void Tf_about::Label6Click()
{
}

bool Tf_about::eventFilter(QObject *watched, QEvent *event)
{
    // Only a mouse release on Label6 makes the call; every event, that one included, still goes on
    // to QDialog::eventFilter.
    if (watched == Label6 && event->type() == QEvent::MouseButtonRelease)
        guarded([this] { Label6Click(); });
    return QDialog::eventFilter(watched, event);
}
