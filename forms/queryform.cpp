#include "forms/queryform.h"

#include "forms/formparts.h"
#include "framework/captiondictionary.h"
#include "catalog/catalogrules.h"
#include "widgets/controlkind.h"
#include "dataset/dataset.h"
#include "core/dberror.h"
#include "catalog/layoutcatalog.h"
#include "window/messagebox.h"
#include "forms/queryparameters.h"
#include "forms/queryrunner.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"
#include "widgets/tcheckbox.h"
#include "widgets/tedit.h"
#include "widgets/tlabel.h"

#include <QLayout>
#include <QMdiSubWindow>

QWidget *TF_queryform::open(const OpenRequest &request)
{
    auto *form = createForm<TF_queryform>();
    return openDataForm(form, request, DataForm::Kind::Query);
}

CaptionDictionary &TF_queryform::captions()
{
    if (!m_captions)
        m_captions = std::make_unique<CaptionDictionary>(catalogConnection());
    return *m_captions;
}

// ---- Building the input controls ----------------------------------------------------------

void TF_queryform::buildControls(bool savedLayout)
{
    createControls(savedLayout);
}

void TF_queryform::newcreate()
{
    createControls(LayoutCatalog(catalogConnection()).hasLayout(windowTitle()));
}

void TF_queryform::createControls(bool savedLayout)
{
    if (savedLayout)
        loadformcontrol(windowTitle(), ScrollBox1, DataSource1);
    else
        generate();
}

namespace {

// Names key the layout rows and the matching of values to parameters, so a
// name that is no identifier, or one the form already has (two long
// parameter names cut to the same 30 characters), is refused, not renamed.
void requireNewName(QWidget *container, const QString &name)
{
    if (!CatalogRules::isIdentifier(name))
        throw DbError::refused(QStringLiteral("參數產生的控件名稱「%1」無效：參數名稱只能用英文字母、數字和底線。").arg(name));
    if (container->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly))
        throw DbError::refused(QStringLiteral("查詢窗體中已有名為「%1」的控件：兩個參數的名稱前30個字相同。").arg(name));
}

} // namespace

void TF_queryform::generate()
{
    // The parameter list replaces whatever the dataset held; the grid stays
    // empty until the first 查詢.
    const QList<Parameter> parameters = m_runner->refreshedParameters();
    layout()->activate();
    const int width = ScrollBox1->width();
    QWidget *container = ScrollBox1->container();
    TLabel *label = nullptr;
    const auto planned = QueryParameters::plan(objectName(), ScrollBox1->containerName(), width, parameters);
    for (const QueryParameters::Control &c : planned) {
        requireNewName(container, c.name);
        QWidget *control = nullptr;
        if (c.className == ControlKind::label()) {
            label = new TLabel(container);
            label->setGeometry(c.geometry);
            ControlKind::setFontPoints(label, 10);
            label->setText(captions().captionRegistering(c.caption));
            label->setObjectName(c.name);
            label->show();
            continue;
        }
        if (c.className == ControlKind::checkBox()) {
            auto *check = new TCheckBox(container);
            check->setText(QString());
            control = check;
        } else {
            control = new TEdit(container);
        }
        control->setObjectName(c.name);
        control->setGeometry(c.geometry);
        if (label)
            label->caption(control);
        control->show();
    }
    ScrollBox1->fitContent();
}

// ---- Running the query ----------------------------------------------------------------------

void TF_queryform::BitBtn1Click()
{
    // The input controls as they are now, in child order: the last control
    // of a parameter wins, as when the values were taken one by one.
    QList<QueryParameters::ControlState> controls;
    const auto children = ScrollBox1->container()->children();
    for (QObject *child : children) {
        QueryParameters::ControlState state;
        state.className = ControlKind::className(child);
        if (state.className.isEmpty())
            continue;
        state.name = child->objectName();
        if (auto *edit = qobject_cast<TEdit *>(child))
            state.text = edit->text();
        else if (auto *check = qobject_cast<TCheckBox *>(child))
            state.checked = check->isChecked();
        controls.append(state);
    }
    CaptionDictionary &dictionary = captions();
    m_runner->run(controls, objectName(), ScrollBox1->containerName(),
                  [&dictionary](const QString &name) { return dictionary.procaption(name); });
    update();
}

void TF_queryform::BitBtn3Click()
{
    showprint(this, ADOStoredProc1);
}

void TF_queryform::BitBtn4Click()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void TF_queryform::wwDBGrid1TitleButtonClick(const QString &fieldName)
{
    m_runner->sortBy(fieldName);
}

// ---- Layout designer ----------------------------------------------------------------------

void TF_queryform::N1Click()
{
    FormParts::startDesign({ScrollBox1}, N1, N2);
}

void TF_queryform::N2Click()
{
    // Only a plain edit box can be resized here: the inputs are not data-bound.
    FormParts::resizeFocused(this, ControlKind::edit());
}

void TF_queryform::N3Click()
{
    if (FormParts::saveDesign(windowTitle(), {ScrollBox1}))
        MessageBox::show(this, QStringLiteral("保存成功!"));
    else
        MessageBox::show(this, QStringLiteral("窗体保存失敗!"));
    N1->setEnabled(true);
}
