#pragma once

#include "window/baseform.h"
#include "framework/dataform.h"

#include <memory>

class CaptionDictionary;
class DBGrid;
class DataSource;
class Dataset;
class DatasetActions;
class QFrame;
class QTabWidget;
class QToolBar;
class QToolButton;
class ScrollBox;

/// The maintenance window of one business table: a browse grid of the whole
/// table and a detail page of generated input controls, with a tool bar that
/// navigates, adds, deletes, edits, saves, cancels, refreshes and prints.
///
/// The dispatcher opens it through openDataForm() (see open()); its controls
/// come from the layout saved for its caption (createload) or are generated
/// from the table's fields (createedit). In browse state every input control
/// is read-only: 新增 and 修改 open them and stamp the record with the user's
/// login (sysuser) and the time (sysdate); posting, moving, refreshing and
/// cancelling lock them again.
///
/// The delete button follows both the table's state and the user's delete
/// right: the state never enables it when the right is missing. 新增, 修改 and
/// 打印 follow the rights alone.
class Tf_single : public Tf_baseform, public DataForm
{
    Q_OBJECT
public:
    explicit Tf_single(QWidget *parent = nullptr);
    ~Tf_single() override;

    /// The dispatcher's opener for form type "Tf_single".
    static QWidget *open(const OpenRequest &request);

    /// Login name stamped into sysuser.
    void setLogin(const QString &login) { m_login = login; }

    // DataForm
    QWidget *dataFormWidget() override { return this; }
    Dataset *formDataset() override { return ADOTable1; }
    void buildControls(bool savedLayout) override;
    void applyFormRights(const Tsyspo &rights) override;
    void titleGrid() override { gridlanage(); }

    /// Controls from the layout saved for this form's caption.
    void createload();
    /// Generated controls, three label-and-editor pairs to a row.
    void createedit();
    /// Grid titles from the caption dictionary.
    void gridlanage();
    /// Opens the input controls, shows the detail page and stamps the record.
    void aftermodify();
    /// Locks the input controls and shows the record count.
    void aftersave();

    void newaddClick();
    /// The grid menu's 匯入: a CSV or Excel file's rows as new records, all or none.
    void importClick();
    void modifyClick();
    void exitClick();
    void helpClick();
    void Tool_printClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(const QString &fieldName);
    void N1Click();
    void N2Click();
    void N3Click();

    void FormKeyDown(QKeyEvent *event) override;
    void FormClose(CloseAction &action) override;

    // Components, named as the layout rows and tests know them.
    QFrame *sing_tool = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    DBGrid *DBGrid1 = nullptr;
    ScrollBox *ScrollBox1 = nullptr;
    DataSource *DataSource1 = nullptr;
    Dataset *ADOTable1 = nullptr;
    DatasetActions *ActionList1 = nullptr;

    QToolButton *firstrecord = nullptr;
    QToolButton *lastrecord = nullptr;
    QToolButton *nextrecord = nullptr;
    QToolButton *endrecord = nullptr;
    QToolButton *newadd = nullptr;
    QToolButton *del = nullptr;
    QToolButton *modify = nullptr;
    QToolButton *save = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QToolButton *Tool_print = nullptr;
    QToolButton *help = nullptr;
    QToolButton *exit = nullptr;

private:
    void buildToolBar();
    void buildPages();
    void connectTable();
    void stamp();
    bool updatable() const;

    QString m_login;
    std::unique_ptr<CaptionDictionary> m_captions;
};
