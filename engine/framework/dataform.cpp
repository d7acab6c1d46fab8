#include "framework/dataform.h"

#include "catalog/captioncatalog.h"
#include "catalog/catalogerror.h"
#include "catalog/catalognames.h"
#include "catalog/detailpagescatalog.h"
#include "catalog/rightscatalog.h"
#include "dataset/approvalrule.h"
#include "dataset/dataset.h"
#include "sql/connection.h"
#include "sql/connectionstring.h"
#include "window/guard.h"
#include "catalog/layoutcatalog.h"
#include "window/mainframe.h"
#include "window/messagebox.h"
#include "framework/savesetform.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <optional>

void DataForm::applyFormRights(const Tsyspo &rights)
{
    applyRights(dataFormWidget(), rights, true);
}

QString DataForm::reportEntry()
{
    return dataFormWidget()->objectName();
}

namespace {

// The form as a maximized child of the frame's MDI area (a window of its own
// when there is no frame, as in some tests), laid out at its final size.
void placeInFrame(QWidget *widget)
{
    MainFrame *frame = mainFrame();
    QMdiArea *area = frame ? frame->mdiArea() : nullptr;
    if (area) {
        QMdiSubWindow *sub = area->addSubWindow(widget);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(widget->windowTitle());
        sub->showMaximized();
    } else {
        widget->showMaximized();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void discard(QWidget *widget)
{
    QWidget *outer = qobject_cast<QMdiSubWindow *>(widget->parentWidget());
    if (!outer)
        outer = widget;
    outer->hide();
    outer->deleteLater();
}

/// Names the catalog reads that opening a window of \a kind for \a request
/// makes, in the order it makes them (Connection::readAhead()).
void readAheadCatalog(Connection &c, const OpenRequest &request, DataForm::Kind kind)
{
    LayoutCatalog(c).readAheadLayout(request.caption);
    CaptionCatalog(c).readAheadRows();
    if (kind == DataForm::Kind::MasterDetail)
        DetailPagesCatalog(c).readAheadPages(request.name);
    if (kind != DataForm::Kind::Query)
        RightsCatalog(c).readAheadRights(request.login, request.name);
}

} // namespace

QWidget *openDataForm(DataForm *form, const OpenRequest &request, DataForm::Kind kind)
{
    QWidget *widget = form->dataFormWidget();
    rememberOpenedForm(widget);
    QPointer<QWidget> alive(widget);
    std::exception_ptr layoutFault;
    try {
        Dataset *ds = form->formDataset();
        // The catalog reads the window makes as it builds go to the server
        // with its first statement instead of one after another.
        std::optional<Connection::ReadAheadScope> ahead;
        if (Connection *c = ds->connection()) {
            ahead.emplace(*c);
            readAheadCatalog(*c, request, kind);
        }
        const QString source = QString(Catalog::Business::ownerPrefix) + request.dataset;
        if (kind == DataForm::Kind::Query) {
            ds->setProcedureName(source);
        } else if (!form->openFormDataset(source)) {
            ds->setTableName(source);
            if (kind == DataForm::Kind::MasterDetail && ds->connection()
                && ConnectionString::loadsOnDemand(ds->connection()->connectionString()))
                ApprovalRule::listAtServer(ds);
            if (kind == DataForm::Kind::MasterDetail) {
                try {
                    ds->setFilter(QStringLiteral("auditing<>1"));
                } catch (const DbError &) {
                    // The table has no approval column: all rows are listed.
                }
                ds->setFiltered(true);
            }
            ds->open();
        }

        // Caption and name come from the request, never from whichever window
        // happens to be active: they key the saved layout.
        widget->setWindowTitle(request.caption);
        widget->setObjectName(request.name);
        placeInFrame(widget);

        bool saved = false;
        try {
            saved = LayoutCatalog(catalogConnection()).hasLayout(request.caption);
        } catch (const CatalogError &) {
            // A broken layout table costs the saved positions, not the form:
            // it opens with generated controls and the user is told why.
            layoutFault = std::current_exception();
        }
        form->buildControls(saved);
        if (kind != DataForm::Kind::Query)
            form->applyFormRights(loadrights(request.login, request.name));
    } catch (...) {
        if (alive)
            discard(alive);
        throw;
    }
    if (!alive)
        return nullptr;
    // From here on the form is usable; a failing grid title does not take it away.
    if (kind != DataForm::Kind::Query)
        TavrenApplication::guarded([&] { form->titleGrid(); });
    if (layoutFault)
        TavrenApplication::reportException(layoutFault);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(widget->parentWidget())) {
        sub->raise();
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    } else {
        widget->raise();
        widget->activateWindow();
    }
    return widget;
}

namespace {
PrintHandler &printHandler()
{
    static PrintHandler handler;
    return handler;
}
} // namespace

void setPrintHandler(PrintHandler handler)
{
    printHandler() = std::move(handler);
}

void showprint(QWidget *form, Dataset *dataset, Dataset *master)
{
    if (printHandler())
        printHandler()(form, dataset, master);
    else
        MessageBox::show(form, QStringLiteral("打印功能尚未安裝，請與系統管理員聯系。"));
}
