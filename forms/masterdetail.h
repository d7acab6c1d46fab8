#pragma once

#include "window/baseform.h"
#include "framework/dataform.h"

#include <QVector>
#include <functional>
#include <memory>

class ApprovalRule;
class CaptionDictionary;
class DbError;
class DBGrid;
class DBNavigator;
class DataSource;
class Dataset;
class DatasetActions;
class DocumentSave;
class FormulaRules;
class QFrame;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class ScrollBox;

/// The document window: a master (header) row in generated edits over one
/// page per detail table, a browse grid of the documents not yet approved, and
/// a tool bar with new, delete, modify, save, abandon, refresh, approve, print,
/// help and exit.
///
/// A document is changed as one piece. New and Modify unlock it; from then on
/// the master and every page hold their writes (Dataset::setHoldWrites), so
/// lines posted from the grids, the navigator or the record picker stay on the
/// client. Save, leaving the document and approving write the master and then
/// each page's lines, with the master's link value, in page order, in one
/// transaction on the one connection; a failure rolls it all back, tells the
/// user why and leaves every row pending with what was typed, so the next
/// save writes it all again. Abandon, or No when closing, gives all of it up.
/// Another workstation therefore never sees half a document. Modify's stamp is
/// the one write made at once: the document is claimed before anything is typed.
///
/// The master's approval column ("Auditing") is shown but never typed into:
/// its box stays read-only when the document is unlocked, and every post of
/// the master (the save among them) refuses a change to it (ApprovalRule),
/// except inside 審核, which the approve right enables.
///
/// The pages belong to the form instance: two document windows open at once
/// never touch each other's pages. Pages come from sys_detailform in the order
/// of its page key (DetailPagesCatalog).
class Tf_masterdetail : public Tf_baseform, public DataForm
{
    Q_OBJECT
public:
    explicit Tf_masterdetail(QWidget *parent = nullptr);
    ~Tf_masterdetail() override;

    /// The dispatcher's opener for form type "Tf_masterdetail".
    static QWidget *open(const OpenRequest &request);

    /// Opens a record picker over the rows of \a sql that imports into the
    /// current row of \a target (Tf_addform::opendataset). Throws DbError when
    /// the query fails.
    using PickerOpener = std::function<void(const QString &sql, Dataset *target)>;
    /// What a double-click in a detail grid opens: the record picker
    /// Tf_addform, unless a test puts another opener in its place (an empty
    /// one puts the picker back).
    static void setPickerOpener(PickerOpener opener);

    /// Login name stamped into sysuser (when no main window knows it).
    void setLogin(const QString &login) { m_login = login; }

    // DataForm
    QWidget *dataFormWidget() override { return this; }
    Dataset *formDataset() override { return ADOTable1; }
    void buildControls(bool savedLayout) override;
    void applyFormRights(const Tsyspo &rights) override;

    /// Grid columns, master edits (saved layout or generated), detail pages.
    void createformcontrol(bool savedLayout);
    /// One page per sys_detailform row of \a menuName, in page order.
    void createdetailform(const QString &menuName, bool savedLayout);
    /// Points DataSource2 (navigator, printing) at the active page's lines,
    /// the page found by its index (two pages may share a caption).
    void activedatasource();

    /// True while New or Modify has the document open for changes.
    bool isUnlocked() const { return m_unlocked; }
    /// The master or any page holds changes that are not stored.
    bool hasPendingChanges() const;
    /// The save proper: master, then every page's lines, in one transaction
    /// (DocumentSave). Throws the failure after rolling back, every row pending again.
    void aftersave();
    /// The abandon proper: every page's and the master's changes are given up.
    void cancelupdate();

    void newaddClick();
    void modifyClick();
    void saveClick();
    void ToolButton5Click();
    void delClick();
    void auditingbClick();
    void helpClick();
    void exitClick();
    void Tool_printClick();
    void wwDBGrid1DblClick();
    void wwDBGrid1TitleButtonClick(const QString &fieldName);
    /// Double-click in the grid of page \a page: a record picker for that page.
    void wwdbgriddbclick(int page);
    void N1Click();
    void N2Click();
    void N3Click();

    void FormClose(CloseAction &action) override;

    // Components, named as the layout rows and tests know them.
    QFrame *sing_tool = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    DBGrid *wwDBGrid1 = nullptr;
    ScrollBox *ScrollBox1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *ScrollBox2 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    DBNavigator *DBNavigator1 = nullptr;
    Dataset *ADOTable1 = nullptr;
    DataSource *DataSource1 = nullptr;
    DataSource *DataSource2 = nullptr;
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
    QToolButton *auditingb = nullptr;
    QToolButton *Tool_print = nullptr;
    QToolButton *help = nullptr;
    QToolButton *exit = nullptr;

    // The detail pages, by page index.
    int detailcount = 0;
    QVector<ScrollBox *> detailboxes;
    QVector<DBGrid *> detailgrids;
    QVector<DataSource *> detailsources;
    QVector<QString> fetchdasets;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void buildPages();
    void connectTable();
    void setUnlocked(bool unlocked);
    /// The master's controls of the approval column stay read-only, unlocked or not.
    void lockApprovalControls();
    void stamp();
    bool updatable() const;
    /// The master and the pages' datasets, for the save and the delete.
    DocumentSave document() const;
    /// Hands text still typed in a bound edit of the master or a page to its field.
    void updateRecords();
    /// The status bar's record count.
    void showCount();
    /// The navigator's editing buttons follow the lock state and the rights.
    void updateNavigatorRights();
    /// Keys of a detail grid while unlocked: Down on the last row starts a new
    /// line, as Insert on any row does; Ctrl+Delete deletes the current one
    /// after a question.
    bool detailGridKey(DBGrid *grid, int key, Qt::KeyboardModifiers modifiers);
    /// Rethrows a conflicting write by another workstation in words that say so.
    [[noreturn]] static void rethrowSaveError();
    /// Leaves out the detail page \a caption, whose lines cannot be opened, and tells why.
    void skipPage(const QString &caption, const DbError &error);

    QString m_login;
    bool m_unlocked = false;
    bool m_saving = false;
    bool m_canAdd = false, m_canEdit = false, m_canDelete = false;
    QStringList m_skippedPages; ///< captions of the detail pages left out
    std::unique_ptr<CaptionDictionary> m_captions;
    /// Only 審核 writes the master's approval column; the save refuses any other change to it.
    std::unique_ptr<ApprovalRule> m_approval;
    /// The catalog's computed amounts and totals (read at the first edit).
    std::unique_ptr<FormulaRules> m_formulas;
};
