#pragma once

#include "reports/report.h"
#include "reports/reportpipelines.h"

#include <QDialog>
#include <functional>
#include <memory>

class DataSource;
class Dataset;
class DatasetReportSource;
class QToolButton;
class RenderedDocument;

/// The print dialog of every data form ("打印窗口"): design, print and
/// preview the report template of the form's menu entry.
///
/// One dialog for the whole run, created by the first print request and
/// hidden between requests. It holds the report layout and three data
/// sources, which the templates reach as the pipelines "DBPipeline1" (the
/// form's main data), "DBPipeline2" (the master table of the last
/// master-detail form that printed, for as long as that form is open) and
/// "DBPipeline3" (the catalog table sys_data, read only when a template
/// prints from it).
///
/// How a form prints (the whole request, modal):
///
///     Tf_print::showprint(objectName(), ADOTable1);                        // single-table form
///     Tf_print::showprint(objectName(), ADOStoredProc1);                   // query form
///     Tf_print::showprint(objectName(), DataSource2->dataset(), ADOTable1, // master-detail form
///                         Tf_print::FormKind::MasterDetail);
///
/// The form's name (its menu entry's menu_name) chooses the template:
/// sys_menuitem.print_name for single-table and query forms, the first
/// detail page's sys_detailform.printname for master-detail forms, "aa" when
/// there is none; the file is the folder "report" beside the program file +
/// name + ".Rtm". Print and preview load that file again before output, so
/// what prints is always the file as stored.
class Tf_print : public QDialog
{
    Q_OBJECT
public:
    enum class FormKind { SingleTable, Query, MasterDetail };

    /// A form's print request: binds \a main to DataSource1 (and, for a
    /// master-detail form, first \a master to DataSource2), looks up and loads
    /// the template, and shows the dialog modally. Throws (DbError,
    /// ReportError) when the look-up or the template fails; the dialog is then
    /// not shown. \a kind defaults to MasterDetail when \a master is given.
    /// \a caption, the form's caption, names the preview window (the
    /// template's file name when empty).
    static void showprint(const QString &formName, Dataset *main, Dataset *master = nullptr,
                          std::optional<FormKind> kind = std::nullopt, const QString &caption = QString());
    /// The same request without showing the dialog (tests, and callers that show it themselves).
    static Tf_print *prepare(const QString &formName, Dataset *main, Dataset *master = nullptr,
                             std::optional<FormKind> kind = std::nullopt, const QString &caption = QString());
    /// A data form's request as its 打印 button makes it: the template of the
    /// form's report entry (DataForm::reportEntry(), else the form's name),
    /// the preview titled with the form's caption, and 設計 offered only where
    /// the form allows it (DataForm::designsReports()). Not shown; throws as prepare().
    static Tf_print *prepareForm(QWidget *form, Dataset *main, Dataset *master, std::optional<FormKind> kind);
    /// What the preview window is titled after: the caption given to prepare(),
    /// else the template's file name.
    QString previewTitle() const;

    /// The one dialog, created on first use.
    static Tf_print *instance();
    /// Tests: destroys the one dialog.
    static void destroyInstance();

    /// Makes \a dataset the one behind DataSource1.
    void showprint(Dataset *dataset);

    /// The template file the dialog prints from; empty when the form has none.
    QString templateFileName() const { return m_templateFile; }
    /// The file the look-up named, whether it exists or not.
    QString expectedFileName() const { return m_expectedFile; }
    /// The layout the dialog holds now (the designer edits it).
    const Report &report() const { return m_report; }
    void setReport(const Report &report) { m_report = report; }

    QToolButton *ToolButton1; ///< "預覽"
    QToolButton *ToolButton2; ///< "打印"
    QToolButton *ToolButton3; ///< "設計"
    DataSource *DataSource1;
    DataSource *DataSource2;
    DataSource *DataSource3;
    /// sys_data on the program's connection; created with the first request.
    Dataset *ADOTable1 = nullptr;

    /// Preview: loads the stored template again and shows its pages.
    void ToolButton1Click();
    /// Print: the same as preview; the preview's 打印 button sends the pages to a printer.
    void ToolButton2Click();
    /// Design: opens the report designer on the current layout, modally.
    void ToolButton3Click();

    /// Loads the stored template and lays it out over the pipelines. Throws ReportError.
    RenderedDocument renderStored();

    /// Tests: what to do with laid-out pages instead of showing the preview.
    using PreviewHandler = std::function<void(const RenderedDocument &)>;
    static void setPreviewHandler(PreviewHandler handler);

private:
    Tf_print();
    ~Tf_print() override;
    void lookUp(const QString &formName, FormKind kind);

    Report m_report;
    QString m_templateFile;
    QString m_expectedFile;
    QString m_formName;
    QString m_caption; ///< the printing form's caption
    ReportPipelines m_pipelines;
    std::unique_ptr<DatasetReportSource> m_sources[3];
};

/// The one print dialog (null before the first print request).
extern Tf_print *f_print;
