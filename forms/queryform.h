#pragma once

#include "window/baseform.h"
#include "framework/dataform.h"

#include <memory>

class CaptionDictionary;
class DBGrid;
class DataSource;
class Dataset;
class QFrame;
class QPushButton;
class QueryRunner;
class ScrollBox;

/// The query window: runs one stored procedure with the values typed into
/// input controls generated from its parameters, and shows the result in a
/// read-only grid sorted by a click on a column title.
///
/// The dispatcher opens it through openDataForm() (see open()) with the
/// procedure "dbo." + the entry's dataset; nothing runs until "查詢". The
/// inputs come from the layout saved for the form's caption, or are generated
/// by newcreate() from the parameter list the server reports: a caption label
/// and an edit box per parameter, a check box for a boolean one, named and
/// placed by QueryParameters / QueryFormGeometry so that a saved layout finds
/// its parameters again by the same names.
///
/// A run that fails (a procedure that is gone, a value that does not convert,
/// an error raised inside the procedure) leaves the procedure closed and the
/// grid empty; the error goes to the error dialog. The typed values stay for
/// the next try.
class TF_queryform : public Tf_baseform, public DataForm
{
    Q_OBJECT
public:
    explicit TF_queryform(QWidget *parent = nullptr);
    ~TF_queryform() override;

    /// The dispatcher's opener for form type "Tf_queryform".
    static QWidget *open(const OpenRequest &request);

    // DataForm
    QWidget *dataFormWidget() override { return this; }
    Dataset *formDataset() override { return ADOStoredProc1; }
    void buildControls(bool savedLayout) override;

    /// Builds the input controls: from the layout saved for this form's
    /// caption when there is one, else generated from the procedure's
    /// parameters (unknown short names are registered in the caption dictionary).
    void newcreate();

    /// "查詢": runs the procedure with the entered values and titles the columns.
    void BitBtn1Click();
    /// "打印": hands the result to the print dialog.
    void BitBtn3Click();
    /// "離開": closes the window.
    void BitBtn4Click();
    /// A title click: sorts the result ascending by \a fieldName alone.
    void wwDBGrid1TitleButtonClick(const QString &fieldName);
    void N1Click();
    void N2Click();
    void N3Click();

    // Components, named as the layout rows and tests know them.
    QFrame *Panel1 = nullptr;
    ScrollBox *ScrollBox1 = nullptr;
    QFrame *Panel2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    DBGrid *wwDBGrid1 = nullptr;
    DataSource *DataSource1 = nullptr;
    Dataset *ADOStoredProc1 = nullptr;

private:
    void buildPanels();
    void createControls(bool savedLayout);
    void generate();
    CaptionDictionary &captions();

    std::unique_ptr<QueryRunner> m_runner;
    std::unique_ptr<CaptionDictionary> m_captions;
};
