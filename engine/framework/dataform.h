#pragma once

#include "framework/pub_base.h"

#include <functional>

class Dataset;
class QWidget;

/// What the dispatcher needs of a data form (single-table, master-detail and
/// query form), so that the steps of opening one live in one place.
class DataForm
{
public:
    enum class Kind { Single, MasterDetail, Query };

    virtual ~DataForm() = default;

    /// The form's window (an MDI child once opened).
    virtual QWidget *dataFormWidget() = 0;
    /// The dataset the entry's table or procedure is set on (ADOTable1 / ADOStoredProc1).
    virtual Dataset *formDataset() = 0;
    /// Builds the form's controls; \a savedLayout tells whether sys_formcontrol
    /// holds a layout for the form's caption (createload or createedit).
    virtual void buildControls(bool savedLayout) = 0;
    /// Enables the rights-governed buttons; by default by name (pub_base's applyRights).
    virtual void applyFormRights(const Tsyspo &rights);
    /// Titles the grid from the caption dictionary (gridlanage); nothing by default.
    virtual void titleGrid() {}
    /// Points the form's dataset at table \a source ("dbo." + the entry's
    /// dataset) and opens it the form's own way, returning true; false (the
    /// default) leaves it to the dispatcher, as the form's kind says.
    virtual bool openFormDataset(const QString &source)
    {
        Q_UNUSED(source);
        return false;
    }
    /// The menu entry whose report template the form prints with: its own by default.
    virtual QString reportEntry();
    /// Whether the print dialog offers 設計 on that template: not to a
    /// read-only window printing with another entry's template.
    virtual bool designsReports() const { return true; }
};

/// Runs the dispatcher's steps for a data form, in this order: remember it;
/// point its dataset at "dbo." + the entry's dataset and open it (the
/// master-detail form with the filter "auditing<>1", a rejected filter
/// ignored, and with "Load On Demand=Yes" the same condition at the server
/// (ApprovalRule::listAtServer); the query form opens nothing; a form that
/// opens its dataset itself, openFormDataset()); caption and name from the request;
/// add it to the frame's MDI area, sized and laid out, so the generators see
/// the page's real width; build the controls from the saved layout or by
/// generation (the layout test compares the caption exactly); load and apply
/// the rights (not for the query form); title the grid; show it in front.
///
/// A step that fails before the rights are applied closes the form and
/// rethrows, so the error reaches the error dialog and no half-built form with
/// buttons its user has no right to stays on screen. Returns the form.
QWidget *openDataForm(DataForm *form, const OpenRequest &request, DataForm::Kind kind);

/// Prints a data form's dataset: installed by the reports layer. \a master is
/// the master table of a master-detail form (whose \a dataset is then the
/// active page's lines, or null without pages), null for the other forms.
using PrintHandler = std::function<void(QWidget *form, Dataset *dataset, Dataset *master)>;
void setPrintHandler(PrintHandler handler);
/// The print button of the data forms: hands \a dataset (and \a master) to
/// the print dialog, or says that printing is not installed.
void showprint(QWidget *form, Dataset *dataset, Dataset *master = nullptr);
