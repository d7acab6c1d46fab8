/*
 * Builds, restores and saves the generated controls inside a ScrollBox's container.
 * generatefieldedits lays out a caption label and a read-only editor for each dataset field, and
 * createfieldedit supplies it with names derived from the form and container. loadformcontrol
 * re-creates controls from the catalog's layout rows for a form caption and container. layoutrows
 * reads the live controls back into such rows, and saveformcontrol writes them and then leaves the
 * LayoutDesigner design mode that designform enters. Every new name must be an identifier not yet
 * used by a generated control of the form that formOf finds, and labels are tied to their controls
 * through TLabel::caption.
 */
#include "framework/savesetform.h"

#include "window/baseformbehaviour.h"
#include "framework/captiondictionary.h"
#include "catalog/catalognames.h"
#include "catalog/catalogrules.h"
#include "framework/controlcolor.h"
#include "widgets/controlkind.h"
#include "dataset/dataset.h"
#include "framework/floatingcontrol.h"
#include "window/guard.h"
#include "framework/layoutdesigner.h"
#include "catalog/layoutfit.h"
#include "dataset/datamodule.h"
#include "dataset/datasource.h"
#include "catalog/layoutcatalog.h"
#include "framework/scrollbox.h"
#include "framework/taborder.h"
#include "widgets/tcheckbox.h"
#include "widgets/tdbcheckbox.h"
#include "widgets/tdbedit.h"
#include "widgets/tedit.h"
#include "widgets/tlabel.h"

#include <QDebug>
#include <QSet>

// Hands out the data module's own connection by reference, so the caller must not keep it past
// that module. It throws a connection fault when the module or its connection is absent.
Connection &catalogConnection()
{
    if (!DataModule1 || !DataModule1->data_con)
        throw DbError::connectionFault(QStringLiteral("沒有資料庫連線。"));
    return *DataModule1->data_con;
}

// The behaviour's form widget is preferred because window() would give the frame around a form
// shown inside it. Without a behaviour it falls back to the top-level window, and a null widget
// gives null.
QWidget *formOf(QWidget *widget)
{
    if (BaseFormBehaviour *form = BaseFormBehaviour::of(widget))
        return form->formWidget();
    return widget ? widget->window() : nullptr;
}

namespace {

/// Whether \a name is taken by a generated control of \a form.
bool nameTaken(QWidget *form, const QString &name)
{
    // Only generated controls count, so a hand-built widget that shares the name does not block a
    // new control.
    const auto found = form->findChildren<QWidget *>(name);
    for (QWidget *w : found) {
        if (ControlKind::isGenerated(w))
            return true;
    }
    return false;
}

// The identifier rule is checked before uniqueness. Either failure throws a refused DbError whose
// message names the offending name.
void requireNewName(QWidget *form, const QString &name)
{
    if (!CatalogRules::isIdentifier(name))
        throw DbError::refused(QStringLiteral("「%1」不是有效的控件名稱：只能用英文字母、數字和底線，並以字母或底線開頭。"
                                              "請檢查資料表的欄位名稱。")
                                   .arg(name));
    if (nameTaken(form, name))
        throw DbError::refused(QStringLiteral("窗體中已有名為「%1」的控件。").arg(name));
}

// Candidate names of the label that captions a control: "L" + rest for the
// single-table form's names, rest for createfieldedit's edit boxes, and its
// check boxes, whose container suffix comes before the form name.
QStringList captionNamesFor(const QString &controlName, const QString &field)
{
    // With suffix "box", form "Ord" and field "qty", the check box name "CboxOrdqty" gives rest
    // "boxOrdqty". That yields "LboxOrdqty", "boxOrdqty" and, as rest.mid(3, 3) is "Ord", the
    // label name "Ordboxqty".
    const QString rest = controlName.mid(1);
    QStringList names{QLatin1Char('L') + rest, rest};
    if (controlName.startsWith(QLatin1Char('C')) && rest.size() > 3 + field.size() && rest.endsWith(field)) {
        const QString form = rest.mid(3, rest.size() - 3 - field.size());
        names << form + rest.left(3) + field;
    }
    return names;
}

void linkCaptions(QWidget *container)
{
    // Labels are keyed by objectName; a second label with the same name replaces the first in the
    // hash.
    QHash<QString, TLabel *> labels;
    const auto children = container->children();
    for (QObject *child : children) {
        if (auto *label = qobject_cast<TLabel *>(child))
            labels.insert(label->objectName(), label);
    }
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        // Only windowed kinds get a caption, so labels and other non-windowed controls are passed
        // over here.
        if (!w || !ControlKind::isWindowed(ControlKind::className(w)))
            continue;
        const QStringList names = captionNamesFor(w->objectName(), ControlKind::dataField(w));
        // Candidates are tried in order, and the first label found is the one linked.
        for (const QString &name : names) {
            if (TLabel *label = labels.value(name)) {
                label->caption(w);
                break;
            }
        }
    }
}

} // namespace

void generatefieldedits(ScrollBox *box, DataSource *source, int width, int editShrink,
                        const FieldEditNaming &naming, CaptionDictionary &captions)
{
    // The dataset is opened if needed because its field list drives the whole layout.
    Dataset *ds = source->dataset();
    if (!ds->isActive())
        ds->open();
    QWidget *container = box->container();
    QWidget *form = formOf(box);
    // For a width of 700, labels are 100 pixels wide.
    const int labelWidth = width / 7;
    const int labelHeight = 24;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const Field &field = ds->field(i);
        // Field 4 of a 700-wide page gives column 1 and row 1, so left = 690 / 3 + 10 = 240 and
        // top = 1 * 34 + 10 = 44.
        const int c = i % 3;
        const int r = i / 3;
        const int left = c == 0 ? 10 : c == 1 ? (width - 10) / 3 + 10 : ((width - 10) / 3) * 2 + 10;
        const int top = r * (labelHeight + 10) + 10;

        const QString labelName = naming.label(field.name);
        // The name is checked before the label exists, so a throw stops generation here while the
        // controls made for earlier fields stay in the container.
        requireNewName(form, labelName);
        auto *label = new TLabel(container);
        label->setGeometry(left, top, labelWidth, labelHeight);
        ControlKind::setFontPoints(label, 10);
        label->setText(captions.captionRegistering(field.name));
        label->setObjectName(labelName);

        QWidget *control = nullptr;
        if (field.type == FieldType::Boolean) {
            const QString name = naming.check(field.name);
            requireNewName(form, name);
            auto *check = new TDBCheckBox(container);
            ControlKind::setFontPoints(check, 16);
            check->setGeometry(left + labelWidth, top, 15, labelHeight);
            check->setDataSource(source);
            check->setObjectName(name);
            check->setDataField(field.name);
            check->setReadOnly(true);
            control = check;
        } else {
            const QString name = naming.edit(field.name);
            requireNewName(form, name);
            auto *edit = new TDBEdit(container);
            edit->setObjectName(name);
            // With width 700 and editShrink 5, the edit is 680 / 3 - 100 - 5 = 121 pixels wide.
            edit->setGeometry(left + labelWidth, top, (width - 20) / 3 - labelWidth - editShrink, labelHeight);
            edit->setDataSource(source);
            edit->setDataField(field.name);
            // The field is shared with the grid: its column turns left-aligned too.
            ds->setAlignment(field.name, Qt::AlignLeft | Qt::AlignVCenter);
            edit->setReadOnly(true);
            control = edit;
        }
        // This ties the label to its editor, the same link that linkCaptions restores after
        // loading.
        label->caption(control);
        control->show();
        label->show();
    }
    // The scroll area is fitted once, after every field has been placed.
    box->fitContent();
}

void createfieldedit(ScrollBox *box, DataSource *source, const QString &formName, CaptionDictionary &captions)
{
    // The suffix is the last three characters of the container name. Only the label name uses the
    // trimmed form name, while edit and check names use formName as given.
    const QString suffix = box->containerName().right(3);
    const QString trimmedForm = formName.trimmed();
    FieldEditNaming naming;
    naming.label = [=](const QString &field) { return trimmedForm + suffix + field; };
    naming.edit = [=](const QString &field) { return QLatin1Char('E') + formName + suffix + field; };
    naming.check = [=](const QString &field) { return QLatin1Char('C') + suffix + formName + field; };
    generatefieldedits(box, source, box->containerWidth(), 5, naming, captions);
}

QStringList loadformcontrol(const QString &formcaption, ScrollBox *box, DataSource *source)
{
    // Rows are selected by form caption and by this box's container name, so each box of a form
    // loads only its own rows.
    const QList<LayoutRow> rows = LayoutCatalog(catalogConnection()).rows(formcaption, box->containerName());
    QWidget *container = box->container();
    QWidget *form = formOf(box);
    Dataset *ds = source ? source->dataset() : nullptr;
    QStringList stale;
    for (const LayoutRow &row : rows) {
        if (!ControlKind::isKnown(row.className))
            continue;
        // Controls made by earlier rows already count, so a name repeated in the rows keeps only
        // its first row.
        if (!CatalogRules::isIdentifier(row.controlName) || nameTaken(form, row.controlName)) {
            qWarning().noquote() << QStringLiteral("sys_formcontrol: row \"%1\" of \"%2\" skipped: "
                                                   "no valid name, or the name is used twice")
                                        .arg(row.controlName, formcaption);
            continue;
        }
        // Bound kinds need an open dataset that has the field. Otherwise the row is reported in
        // the returned list as "name (field)" rather than created.
        const bool bound = row.className == ControlKind::dbEdit() || row.className == ControlKind::dbCheckBox();
        if (bound && (!ds || !ds->isActive() || ds->fieldIndex(row.datafield) < 0)) {
            stale << QStringLiteral("%1 (%2)").arg(row.controlName, row.datafield);
            continue;
        }

        QWidget *w = nullptr;
        // For a label, the row's datafield column carries its text; layoutrows writes it back the
        // same way.
        if (row.className == ControlKind::label()) {
            auto *label = new TLabel(container);
            label->setText(row.datafield);
            w = label;
        } else if (row.className == ControlKind::dbEdit()) {
            auto *edit = new TDBEdit(container);
            edit->setDataSource(source);
            edit->setDataField(row.datafield);
            // ds is not null here, because a bound row without an open dataset was skipped above.
            ds->setAlignment(row.datafield, Qt::AlignLeft | Qt::AlignVCenter);
            edit->setReadOnly(true);
            w = edit;
        } else if (row.className == ControlKind::edit()) {
            w = new TEdit(container);
        } else if (row.className == ControlKind::dbCheckBox()) {
            auto *check = new TDBCheckBox(container);
            check->setDataSource(source);
            check->setDataField(row.datafield);
            check->setReadOnly(true);
            w = check;
        } else {
            w = new TCheckBox(container);
        }
        w->setObjectName(row.controlName);
        // Rows may come from any tool: a control is kept inside the container
        // and its font within reason (LayoutFit; tavren-admin check lists such rows).
        ControlKind::setFontPoints(w, LayoutFit::fontPoints(row.fontSize));
        w->setGeometry(LayoutFit::geometry(row));
        // Labels take neither a saved colour nor a place in the tab sequence.
        if (row.className != ControlKind::label()) {
            // A label's colour is not restored: it shows the container's.
            ControlColor::apply(w, row.color);
            TabOrder::place(container, w, row.tag);
        }
        w->show();
    }
    // Captions are linked after all rows exist, so the order of labels and controls among the rows
    // does not matter.
    linkCaptions(container);
    box->fitContent();
    return stale;
}

QList<LayoutRow> layoutrows(const QString &formcaption, ScrollBox *box)
{
    QList<LayoutRow> rows;
    QWidget *container = box->container();
    // The tab sequence is read once and used to give each windowed control its tag.
    const QList<QWidget *> tabs = TabOrder::sequence(container);
    const auto children = container->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        // Only generated controls become rows; other children of the container are not saved.
        if (!w || !ControlKind::isGenerated(w))
            continue;
        LayoutRow row;
        row.formcaption = formcaption;
        row.controlName = w->objectName();
        row.parent = box->containerName();
        row.className = ControlKind::className(w);
        if (auto *edit = qobject_cast<TDBEdit *>(w)) {
            row.datasource = edit->dataSource() ? edit->dataSource()->objectName() : QString();
            row.datafield = edit->dataField();
        } else if (auto *check = qobject_cast<TDBCheckBox *>(w)) {
            row.datasource = check->dataSource() ? check->dataSource()->objectName() : QString();
            row.datafield = check->dataField();
        } else if (auto *label = qobject_cast<TLabel *>(w)) {
            row.datafield = label->text();
        }
        row.top = w->y();
        row.left = w->x();
        row.width = w->width();
        row.height = w->height();
        row.color = ControlColor::of(w);
        row.fontSize = ControlKind::fontPoints(w);
        // The tag is the control's position in the tab sequence, so the third control gets 2. A
        // control missing from the sequence gets 0 instead of -1, and non-windowed kinds always
        // get 0.
        row.tag = ControlKind::isWindowed(row.className) ? qMax(0, int(tabs.indexOf(w))) : 0;
        rows.append(row);
    }
    return rows;
}

namespace {

/// Whether \a field of the edit's dataset is computed by a catalog formula.
bool computedField(TDBEdit *edit, const QString &field)
{
    DataSource *source = edit->dataSource();
    Dataset *dataset = source ? source->dataset() : nullptr;
    const int index = dataset ? dataset->fieldIndex(field) : -1;
    // The index is tested before field(index) is read, so an unknown field counts as not computed.
    return index >= 0 && dataset->field(index).computed;
}

} // namespace

void setBoundControlsWritable(ScrollBox *box, bool writable)
{
    const auto children = box->container()->children();
    for (QObject *child : children) {
        const QString kind = ControlKind::className(child);
        if (kind == ControlKind::dbEdit()) {
            auto *edit = static_cast<TDBEdit *>(child);
            const QString field = edit->dataField();
            // The stamp fields stay read-only even when writable is true, because the program
            // fills them.
            const bool stampField = field == QLatin1String(Catalog::Business::sysuser)
                || field == QLatin1String(Catalog::Business::sysdate);
            // A computed field shows its value and takes no typing.
            edit->setReadOnly(!writable || stampField || computedField(edit, field));
        } else if (kind == ControlKind::dbCheckBox()) {
            // Check boxes follow writable alone, with no stamp or computed exception.
            static_cast<TDBCheckBox *>(child)->setReadOnly(!writable);
        }
    }
}

void designform(ScrollBox *box)
{
    LayoutDesigner::enter(box);
}

bool saveformcontrol(const QString &formcaption, ScrollBox *box)
{
    try {
        // Design mode is left only after the save succeeds; when it throws, the box stays in
        // design mode and false is returned.
        LayoutCatalog(catalogConnection()).save(formcaption, layoutrows(formcaption, box));
        LayoutDesigner::leave(box);
        return true;
    } catch (const std::exception &) {
        // The form reports the failure; the details go to standard error.
        qWarning().noquote() << QStringLiteral("sys_formcontrol: layout of \"%1\" not saved: %2")
                                    .arg(formcaption, TavrenApplication::exceptionText(std::current_exception()));
        return false;
    }
}

void detachcontrol(QWidget *control)
{
    // The control's top-left corner in screen coordinates is passed, so the floating window opens
    // where the control was.
    FloatingControlWindow::detach(control, control->mapToGlobal(QPoint(0, 0)));
}
