/*
 * Builds and runs the modal error dialog from an ErrorReport. The constructor places every widget
 * at fixed coordinates; fill() copies in the program path, the active window's caption, the
 * message and the details; present() chains construction, filling and exec(). Button slots run
 * through guard(), and only the dialog's height changes after construction, through showDetails().
 */
#include "window/errormes.h"

#include "window/errorreport.h"
#include "window/guard.h"
#include "window/mainframe.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>

namespace {

// With a gutter-free fixed layout the folded height ends just below the button row at y 216..249;
// unfolded it adds the details box and a margin, 260 + 120 + 12 = 392.
constexpr int kWidth = 393;
constexpr int kFoldedHeight = 260;
constexpr int kDetailsHeight = 120;
constexpr int kMargin = 12;

/// One line per line break, whichever convention the text came with.
QString withLineBreaks(QString text)
{
    // The pair is replaced first; replacing a lone '\r' first would turn each "\r\n" into two
    // breaks. Example: "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

// Every child is placed by absolute geometry, so moving one widget means changing its numbers
// here.
Tf_errormes::Tf_errormes(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("f_errormes"));
    setWindowTitle(QStringLiteral("錯誤信息"));
    setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(16);
    setFont(font);
    move(245, 251);
    setFixedSize(kWidth, kFoldedHeight);

    auto label = [this](const char *name, const QString &text, int top) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(32, top, 103, 25);
        return l;
    };
    Label1 = label("Label1", QStringLiteral("執行程序"), 16);
    Label2 = label("Label2", QStringLiteral("執行窗體:"), 48);
    Label4 = label("Label4", QStringLiteral("錯誤信息："), 80);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(134, 16, 211, 28);
    Edit1->setReadOnly(true);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(134, 48, 211, 28);
    Edit2->setReadOnly(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(32, 104, 345, 105);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Text, Qt::blue);
    Memo1->setPalette(pal);

    // As the default button it is clicked by Enter, which closes the dialog through
    // BitBtn1Click().
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(296, 216, 81, 33);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, guard([this] { BitBtn1Click(); }));

    DetailsButton = new QPushButton(QStringLiteral("詳細"), this);
    DetailsButton->setObjectName(QStringLiteral("DetailsButton"));
    DetailsButton->setGeometry(32, 216, 81, 33);
    DetailsButton->setCheckable(true);
    // Not auto-default, so focus on the toggle does not take Enter from the OK button; it stays
    // hidden until fill() finds details.
    DetailsButton->setAutoDefault(false);
    DetailsButton->hide();
    connect(DetailsButton, &QPushButton::toggled, this, guard([this](bool shown) { showDetails(shown); }));

    Details = new QPlainTextEdit(this);
    Details->setObjectName(QStringLiteral("Details"));
    Details->setAccessibleName(QStringLiteral("詳細"));
    // Sits just below the folded height, outside the dialog until showDetails() enlarges it.
    Details->setGeometry(32, kFoldedHeight, 345, kDetailsHeight);
    Details->setReadOnly(true);
    Details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Details->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Details->hide();

    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    Label4->setBuddy(Memo1);

    // Hidden widgets are skipped by Qt's focus chain, so the folded dialog tabs from the OK button
    // straight back round.
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Memo1);
    setTabOrder(Memo1, BitBtn1);
    setTabOrder(BitBtn1, DetailsButton);
    setTabOrder(DetailsButton, Details);
    Edit1->setFocus();
}

void Tf_errormes::fill(const ErrorReport &report)
{
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    Edit1->setText(program);
    Edit1->setToolTip(program); // the field is narrower than most paths
    Edit1->setCursorPosition(0);
    Edit2->setText(activeCaption());
    // A window's caption comes from the catalog; a tool tip would take markup in it for rich text.
    Edit2->setToolTip(Qt::convertFromPlainText(Edit2->text()));
    Edit2->setCursorPosition(0);
    Memo1->setPlainText(withLineBreaks(report.message()));
    Details->setPlainText(withLineBreaks(report.detailsText()));
    // When the toggle was checked this emits toggled(false) and showDetails() shrinks the dialog;
    // an unchecked toggle is already folded.
    DetailsButton->setChecked(false);
    DetailsButton->setVisible(report.hasDetails());
}

Tf_errormes *Tf_errormes::present(QWidget *owner, const ErrorReport &report)
{
    // Asked for before the dialog exists, so the dialog itself is never the
    // active window it reports.
    QPointer<Tf_errormes> dialog = new Tf_errormes(owner);
    dialog->fill(report);
    // With an owner the dialog survives exec() as its child and is returned; without one it
    // deletes itself on close and null is returned.
    if (!owner)
        dialog->setAttribute(Qt::WA_DeleteOnClose); // exec() frees it on return
    dialog->exec();
    return owner ? dialog.data() : nullptr;
}

QString Tf_errormes::activeCaption()
{
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return QString();
    // In the frame the active window is the child form the user works in.
    QMdiArea *area = nullptr;
    // The frame's own MDI area is used when the frame is active, else any MDI area inside the
    // active window. Example: frame active, sub-window form titled "Orders" gives "Orders".
    if (MainFrame *frame = mainFrame(); frame && frame->frameWidget() == active)
        area = frame->mdiArea();
    if (!area)
        area = active->findChild<QMdiArea *>();
    if (area) {
        // The inner widget's title wins over the sub-window's; with no active sub-window the
        // active window's title is used.
        if (QMdiSubWindow *sub = area->activeSubWindow())
            return sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
    }
    return active->windowTitle();
}

void Tf_errormes::setVisible(bool visible)
{
    // The base class shows the dialog first, so the reset below acts after focus has selected the
    // field; hiding does nothing more.
    QDialog::setVisible(visible);
    if (!visible)
        return;
    guarded([this] {
        for (QLineEdit *edit : {Edit1, Edit2}) {
            edit->deselect();
            edit->setCursorPosition(0);
        }
    });
}

void Tf_errormes::BitBtn1Click()
{
    close();
}

void Tf_errormes::showDetails(bool shown)
{
    Details->setVisible(shown);
    // Width never changes; unfolded, the details box spans y 260..380 with 12 pixels below it.
    setFixedSize(kWidth, shown ? kFoldedHeight + kDetailsHeight + kMargin : kFoldedHeight);
}
