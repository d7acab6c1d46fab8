#pragma once

#include "import/sheet.h"
#include "import/tableimport.h"

#include <QDialog>
#include <functional>

class Dataset;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QAbstractTableModel;

/// 匯入: the preview of a CSV or Excel file before its rows join a table.
///
/// Shows the file's first rows, one combo box per file column saying which
/// field it fills (matched by the caption the grid shows, or the field name;
/// 「（不匯入）」 leaves it out), and whether the first row holds the column
/// names. 匯入 checks every row (TableImport) and stores all or nothing; the
/// problems found are listed by line and column and can be saved as a CSV
/// file. The reading and writing live in data/import; this is only the face.
class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    /// Rows the preview shows.
    static constexpr int previewRows = 20;

    ImportDialog(Dataset *dataset, QWidget *parent = nullptr);
    ~ImportDialog() override;

    /// Asks for a file and shows the dialog for it over \a parent; returns the rows stored.
    static int run(Dataset *dataset, const std::function<void()> &newRowStep, QWidget *parent);

    /// Reads \a path into the preview; a file that cannot be read is shown to
    /// the user and gives false.
    bool load(const QString &path);
    /// The step every new row takes first (the form's stamp).
    void setNewRowStep(std::function<void()> step) { m_newRowStep = std::move(step); }

    /// The field chosen for file column \a column, -1 for none.
    int mappedField(int column) const;
    void setMappedField(int column, int field);
    QComboBox *mappingCombo(int column) const;
    QCheckBox *headerCheck() const { return m_header; }
    QTableView *problemView() const { return m_problemView; }
    const TableImport::Result &lastResult() const { return m_result; }

    /// 匯入: checks and stores the rows; on success tells the user and closes.
    void importRows();
    /// Writes the listed problems to \a path as CSV; false (and a message) when it cannot.
    bool saveProblems(const QString &path);

    /// Tests: \a chooser answers the file choosers (\a save: the problems'
    /// file, else the file to import); an empty path cancels.
    using PathChooser = std::function<QString(bool save)>;
    static void setPathChooser(PathChooser chooser);

private:
    void buildMapping();
    void refreshPreview();
    void showProblems();

    Dataset *m_dataset;
    TableImport m_import;
    std::function<void()> m_newRowStep;
    Sheet m_sheet;
    QString m_path;
    QLabel *m_fileLabel;
    QCheckBox *m_header;
    QWidget *m_mappingBox;
    QVector<QComboBox *> m_combos;
    QTableView *m_preview;
    QAbstractTableModel *m_previewModel;
    QLabel *m_problemLabel;
    QTableView *m_problemView;
    QAbstractTableModel *m_problemModel;
    QPushButton *m_importButton;
    QPushButton *m_saveButton;
    TableImport::Result m_result;
};
