#include "widgets/tdbedit.h"

#include "core/fieldformat.h"

#include "widgets/controlkind.h"
#include "window/databound.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "core/fieldlimit.h"
#include "widgets/fieldlink.h"
#include "window/guard.h"
#include "window/messagebox.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent), m_link(new FieldLink(this))
{
    ControlKind::setClassName(this, ControlKind::dbEdit());
    DataBound::mark(this);
    setReadOnly(true);
    connect(m_link, &FieldLink::changed, this, [this] { showValue(); });
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!m_startingEdit)
            m_pending = true;
    });
}

TDBEdit::~TDBEdit()
{
    if (m_registered)
        m_registered->removePendingEdit(this);
}

void TDBEdit::setDataSource(DataSource *source)
{
    // The dataset's about-to-post step takes what is still typed here.
    if (m_registered)
        m_registered->removePendingEdit(this);
    m_registered = source;
    if (source)
        source->addPendingEdit(this);
    m_link->setDataSource(source);
}

DataSource *TDBEdit::dataSource() const { return m_link->dataSource(); }

void TDBEdit::setDataField(const QString &name)
{
    m_link->setFieldName(name);
}

QString TDBEdit::dataField() const { return m_link->fieldName(); }

void TDBEdit::showValue()
{
    // A moved or reloaded record, or a value changed elsewhere, replaces what
    // was typed; the about-to-post step has taken it before a move.
    if (m_startingEdit)
        return;
    m_pending = false;
    const int index = m_link->fieldIndex();
    const QString shown = index < 0 ? QString() : FieldFormat::text(m_link->field(), m_link->value(), FieldFormat::Mode::Edit);
    // The column's length, set before the text: a value stored longer by
    // another program is shown whole, and refused only if it is saved so.
    const int limit = index < 0 ? 0 : FieldLimit::maxCharacters(m_link->field());
    setMaxLength(limit > 0 ? qMax(limit, int(shown.size())) : 32767);
    setText(shown);
    setCursorPosition(0);
}

bool TDBEdit::refusesInsert(const QString &inserted)
{
    if (m_link->fieldIndex() < 0)
        return false;
    const Field &field = m_link->field();
    if (FieldLimit::maxCharacters(field) <= 0)
        return false;
    QString after = text();
    if (hasSelectedText())
        after.replace(selectionStart(), selectedText().size(), inserted);
    else
        after.insert(cursorPosition(), inserted);
    if (FieldLimit::length(after, field) <= field.size)
        return false;
    MessageBox::show(this, FieldLimit::tooLong(field));
    return true;
}

void TDBEdit::checkedPaste()
{
    if (isReadOnly() || refusesInsert(QGuiApplication::clipboard()->text()))
        return;
    if (!m_link->editing()) {
        DataSource *source = m_link->dataSource();
        m_startingEdit = true;
        const bool started = source && source->edit();
        m_startingEdit = false;
        if (!started)
            return;
    }
    paste();
}

void TDBEdit::contextMenuEvent(QContextMenuEvent *event)
{
    TavrenApplication::guarded([&] {
        QMenu *menu = createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The menu's paste goes through the same length check as Ctrl+V.
        if (QAction *pasteAction = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
            disconnect(pasteAction, &QAction::triggered, nullptr, nullptr);
            connect(pasteAction, &QAction::triggered, this, guard([this] { checkedPaste(); }));
        }
        menu->popup(event->globalPos());
    });
}

void TDBEdit::dropEvent(QDropEvent *event)
{
    TavrenApplication::guarded([&] {
        if (!isReadOnly() && event->mimeData()->hasText() && refusesInsert(event->mimeData()->text())) {
            event->ignore();
            return;
        }
        QLineEdit::dropEvent(event);
    });
}

void TDBEdit::commitPending()
{
    if (!m_pending)
        return;
    const int index = m_link->fieldIndex();
    Dataset *ds = m_link->dataset();
    if (index < 0 || !ds)
        return;
    if (!ds->isEditing() && !(m_link->dataSource() && m_link->dataSource()->edit()))
        return;
    const QString typed = text();
    try {
        ds->setValue(index, typed);
    } catch (const DbError &error) {
        // Said here, in plain words naming the field, whichever step asked
        // (leaving the box, 保存, moving, closing); the step then stops quietly.
        setText(typed);
        MessageBox::show(this, error.message());
        QPointer<TDBEdit> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->setFocus(Qt::OtherFocusReason);
        });
        throw AbortError();
    }
    m_pending = false;
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    TavrenApplication::guarded([&] {
        if (event->matches(QKeySequence::Paste)) {
            event->accept();
            checkedPaste();
            return;
        }
        // The first key that would change the text starts editing the record.
        const bool changes = !event->text().isEmpty() || event->key() == Qt::Key_Backspace
            || event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste)
            || event->matches(QKeySequence::Cut);
        if (changes && !isReadOnly() && !m_link->editing()) {
            DataSource *source = m_link->dataSource();
            m_startingEdit = true;
            bool started = false;
            try {
                started = source && source->edit();
            } catch (...) {
                m_startingEdit = false;
                throw;
            }
            m_startingEdit = false;
            if (!started) {
                event->accept();
                return;
            }
        }
        QLineEdit::keyPressEvent(event);
    });
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    TavrenApplication::guarded([&] {
        QLineEdit::focusOutEvent(event);
        // A menu or another window (our own message box among them) taking
        // the focus is no leaving of the box.
        if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
            return;
        try {
            commitPending();
        } catch (const AbortError &) {
            // Refused and said; the text and the focus stay here.
        }
    });
}
