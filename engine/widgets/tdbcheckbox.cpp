/*
 * Binds a check box to one field through a FieldLink. The link's changed signal shows the field's
 * value, and the box's clicked signal writes the new state back. showValue() raises m_showing
 * while it sets the check, and write() returns at once while that is set. write() asks the data
 * source to edit and stores the value, or shows the held value again when that fails. Read-only is
 * the default here, and it blocks the mouse and Space the same way TCheckBox does.
 */
#include "widgets/tdbcheckbox.h"

#include "widgets/controlkind.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "widgets/fieldlink.h"
#include "window/guard.h"

#include <QKeyEvent>
#include <QMouseEvent>

TDBCheckBox::TDBCheckBox(QWidget *parent) : QCheckBox(parent), m_link(new FieldLink(this))
{
    ControlKind::setClassName(this, ControlKind::dbCheckBox());
    // Each change the link reports redraws the check from the field's value.
    connect(m_link, &FieldLink::changed, this, [this] { showValue(); });
    connect(this, &QCheckBox::clicked, this, guard([this](bool checked) { write(checked); }));
}

void TDBCheckBox::setDataSource(DataSource *source) { m_link->setDataSource(source); }
DataSource *TDBCheckBox::dataSource() const { return m_link->dataSource(); }
void TDBCheckBox::setDataField(const QString &name) { m_link->setFieldName(name); }
QString TDBCheckBox::dataField() const { return m_link->fieldName(); }

void TDBCheckBox::showValue()
{
    m_showing = true;
    setChecked(m_link->value().toBool());
    m_showing = false;
}

void TDBCheckBox::write(bool checked)
{
    if (m_showing)
        return;
    if (m_readOnly) { // a click() or toggle() from code: the value stays
        showValue();
        return;
    }
    // The box has already flipped before clicked fires, so every early return puts the field's own
    // value back on screen.
    const int index = m_link->fieldIndex();
    DataSource *source = m_link->dataSource();
    if (index < 0 || !source || !source->edit()) {
        showValue(); // the dataset cannot take it: show what it holds
        return;
    }
    // The new state goes into the field as a bool once the dataset is in edit.
    m_link->dataset()->setValue(index, checked);
}

void TDBCheckBox::mousePressEvent(QMouseEvent *event)
{
    // Ignored events go no further into QCheckBox, so no press, release or click is ever started.
    guarded([&] {
        if (m_readOnly)
            event->ignore();
        else
            QCheckBox::mousePressEvent(event);
    });
}

void TDBCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    guarded([&] {
        if (m_readOnly)
            event->ignore();
        else
            QCheckBox::mouseReleaseEvent(event);
    });
}

void TDBCheckBox::keyPressEvent(QKeyEvent *event)
{
    guarded([&] {
        if (m_readOnly && event->key() == Qt::Key_Space)
            event->ignore();
        else
            QCheckBox::keyPressEvent(event);
    });
}
