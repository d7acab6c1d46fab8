#pragma once

#include "framework/dataform.h"
#include "window/baseform.h"

#include <QVector>
#include <memory>

class ApprovedPages;
class CaptionDictionary;
class DBGrid;
class DataSource;
class Dataset;
class DbError;
class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;

/// The approved documents of a document entry, to look up and print again.
///
/// The document window lists only the documents not yet approved; once
/// approved, a document leaves it for good. This window, a menu entry of its
/// own whose form_dataset names the document entry, shows those documents:
/// a page of them at a time in the upper grid (ApprovedPages: the server picks
/// the page, the approval condition and the search bound and written by the
/// dialect), the current one's lines on the document entry's detail pages
/// below, with the same captions and grids, read a page of documents at a time.
///
/// Nothing in it changes data: there is no 新增, 修改, 刪除 or 審核, no
/// picker, no paste and no layout designer; every grid is read-only and the
/// datasets themselves refuse an edit. It opens only with its own entry's
/// browse right and prints, with the document entry's report template, only
/// with its own entry's print right.
class Tf_approvedview : public Tf_baseform, public DataForm
{
    Q_OBJECT
public:
    explicit Tf_approvedview(QWidget *parent = nullptr);
    ~Tf_approvedview() override;

    /// The dispatcher's opener for form type "Tf_approvedview": refuses a
    /// user without the entry's browse right before reading anything, and an
    /// entry whose form_dataset names no document entry.
    static QWidget *open(const OpenRequest &request);

    /// The document entry whose documents, pages and template the window shows.
    QString documentEntry() const { return m_documentEntry; }

    // DataForm
    QWidget *dataFormWidget() override { return this; }
    Dataset *formDataset() override { return ADOTable1; }
    bool openFormDataset(const QString &source) override;
    void buildControls(bool savedLayout) override;
    void applyFormRights(const Tsyspo &rights) override;
    QString reportEntry() override { return m_documentEntry; }
    bool designsReports() const override { return false; }

    /// The paging of the approved documents.
    ApprovedPages &pages() { return *m_pages; }

    /// 查詢: searches with the text and, when the box is ticked, the dates typed.
    void searchClick();
    /// 清除: every approved document again.
    void clearClick();
    void firstPageClick();
    void priorPageClick();
    void nextPageClick();
    void lastPageClick();
    void Tool_printClick();
    void exitClick();
    void wwDBGrid1TitleButtonClick(const QString &fieldName);

    // Components, named for the tests and the accessible tree.
    QFrame *sing_tool = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QToolButton *firstpage = nullptr;
    QToolButton *priorpage = nullptr;
    QToolButton *nextpage = nullptr;
    QToolButton *lastpage = nullptr;
    QToolButton *Tool_print = nullptr;
    QToolButton *exit = nullptr;
    QLabel *pageLabel = nullptr;
    QLineEdit *searchEdit = nullptr;
    QCheckBox *dateBox = nullptr;
    QDateEdit *fromDate = nullptr;
    QDateEdit *toDate = nullptr;
    QPushButton *searchButton = nullptr;
    QPushButton *clearButton = nullptr;
    QSplitter *Splitter1 = nullptr;
    DBGrid *wwDBGrid1 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    Dataset *ADOTable1 = nullptr;
    DataSource *DataSource1 = nullptr;

    int detailcount = 0;
    QVector<DBGrid *> detailgrids;
    QVector<DataSource *> detailsources;

private:
    void buildToolBar();
    void buildSearchBar(QWidget *parent);
    void buildPages();
    /// One tab per detail page of the document entry, in page order.
    void createdetailform();
    /// Leaves out a page whose lines cannot be read, and tells why.
    void skipPage(const QString &caption, const DbError &error);
    /// The page label, the page buttons and the status bar's count.
    void showPosition();

    QString m_documentEntry;
    std::unique_ptr<ApprovedPages> m_pages;
    std::unique_ptr<CaptionDictionary> m_captions;
};
