/*
 * Lets the user pick a spreadsheet file, preview its first rows and choose, through one combo box
 * per file column, the dataset field each column fills, then hands the sheet and that mapping to
 * TableImport. load reads the file, guesses from the headings whether the first row names columns,
 * and calls buildMapping. buildMapping rebuilds every combo and calls refreshPreview, which
 * retitles PreviewModel. importRows runs the import under a progress dialog and either reports the
 * stored count and closes, or lists the problems in ProblemModel for saveProblems to write as CSV.
 * When s_chooser is set, it answers both file dialogs.
 */
#include "forms/importdialog.h"

#include "core/dberror.h"
#include "core/fieldformat.h"
#include "dataset/dataset.h"
#include "import/sheetfile.h"
#include "window/guard.h"
#include "window/messagebox.h"
#include "window/slowworkprogress.h"

#include <QAbstractTableModel>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Shared by every dialog in the process and empty by default, so the real file dialogs are used
// until setPathChooser stores a function.
ImportDialog::PathChooser s_chooser;

/// "A", "B", ... "AA": a file column as a spreadsheet names it.
QString columnName(int column)
{
    QString name;
    // Bijective base 26, where each letter is 1..26 rather than 0..25. Column 25 gives c=26 and
    // the letter Z, then c=(26-1)/26=0 stops the loop. Column 26 gives c=27 and the letter A, then
    // c=1 and another A, so the result is "AA".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Turns a cell value into display text: dates and date-times in ISO order, booleans as TRUE or
// FALSE, doubles through decimalTextFromDouble, and anything else through QVariant::toString.
QString cellText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Double: return decimalTextFromDouble(v.toDouble());
    default: return v.toString();
    }
}

/// The first rows of the file, titled by column letter and the field each fills.
class PreviewModel : public QAbstractTableModel
{
public:
    // Holds a reference to the dialog's m_sheet, so a later assignment to that sheet is seen here.
    // The reset in setShape is what makes attached views read it again.
    PreviewModel(const Sheet &sheet, QObject *parent) : QAbstractTableModel(parent), m_sheet(sheet) {}
    void setShape(bool header, const QStringList &titles)
    {
        beginResetModel();
        // With a header, data rows start at sheet index 1, and every row index below is offset by
        // this.
        m_first = header ? 1 : 0;
        m_titles = titles;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent) const override
    {
        // With 25 sheet rows and a header this gives 24, capped at previewRows (20). With one row
        // and a header it gives 0, and the lower bound keeps it from going negative.
        return parent.isValid() ? 0 : qBound(0, int(m_sheet.rows.size()) - m_first, ImportDialog::previewRows);
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_sheet.columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const Sheet::Row &row = m_sheet.rows[m_first + index.row()];
        // A row shorter than the sheet's column count shows blank cells for the missing columns.
        return index.column() < row.cells.size() ? cellText(row.cells[index.column()]) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return m_sheet.rows.value(m_first + section).line;
        // Titles shorter than the column count leave the extra sections untitled.
        return m_titles.value(section);
    }

private:
    const Sheet &m_sheet;
    int m_first = 0;
    QStringList m_titles;
};

/// The problems of the last import: 行, 欄, 欄位, 問題.
class ProblemModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setProblems(const QVector<ImportProblem> &problems)
    {
        beginResetModel();
        m_problems = problems;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_problems.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const ImportProblem &p = m_problems[index.row()];
        switch (index.column()) {
        // A line of 0 stands for "no line", as in the problem importRows adds for a DbError, and
        // is left blank.
        case 0: return p.line ? QVariant(p.line) : QVariant();
        // Columns are 1-based here. Column 3 gives columnName(2), which is "C", so the cell reads
        // "C（3）". A 0 column is left blank.
        case 1: return p.column ? QStringLiteral("%1（%2）").arg(columnName(p.column - 1)).arg(p.column) : QString();
        case 2: return p.field;
        default: return p.message;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        // The four titles match columnCount's 4, and the section indexes the array directly.
        static const char16_t *titles[] = {u"行", u"欄", u"欄位", u"問題"};
        return QString::fromUtf16(titles[section]);
    }

private:
    QVector<ImportProblem> m_problems;
};

} // namespace

void ImportDialog::setPathChooser(PathChooser chooser)
{
    // Passing an empty function brings the real file dialogs back, because both callers test
    // s_chooser before calling it.
    s_chooser = std::move(chooser);
}

// m_import is built from *dataset, so dataset must not be null.
ImportDialog::ImportDialog(Dataset *dataset, QWidget *parent)
    : QDialog(parent), m_dataset(dataset), m_import(*dataset)
{
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(QStringLiteral("匯入資料"));
    setAccessibleName(QStringLiteral("匯入資料"));
    auto *layout = new QVBoxLayout(this);

    m_fileLabel = new QLabel(this);
    m_fileLabel->setTextFormat(Qt::PlainText); // the file's name, as the user gave it
    m_fileLabel->setObjectName(QStringLiteral("importFile"));
    m_fileLabel->setAccessibleName(QStringLiteral("匯入的檔案"));
    layout->addWidget(m_fileLabel);

    m_header = new QCheckBox(QStringLiteral("第一列是欄位名稱(&H)"), this);
    m_header->setObjectName(QStringLiteral("importHeader"));
    m_header->setAccessibleName(QStringLiteral("第一列是欄位名稱"));
    layout->addWidget(m_header);

    auto *mappingGroup = new QGroupBox(QStringLiteral("欄位對應：每個檔案欄位匯入到哪一個欄位"), this);
    auto *mappingLayout = new QVBoxLayout(mappingGroup);
    auto *scroll = new QScrollArea(mappingGroup);
    scroll->setObjectName(QStringLiteral("importMappingArea"));
    scroll->setAccessibleName(QStringLiteral("欄位對應"));
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(110);
    m_mappingBox = new QWidget(scroll);
    scroll->setWidget(m_mappingBox);
    mappingLayout->addWidget(scroll);
    layout->addWidget(mappingGroup, 2);

    auto *previewTitle = new QLabel(QStringLiteral("預覽（前 %1 列）：").arg(previewRows), this);
    layout->addWidget(previewTitle);
    m_preview = new QTableView(this);
    m_preview->setObjectName(QStringLiteral("importPreview"));
    m_preview->setAccessibleName(QStringLiteral("匯入預覽"));
    // The model is bound to m_sheet before any file is loaded. An empty sheet gives zero rows and
    // columns.
    m_previewModel = new PreviewModel(m_sheet, this);
    m_preview->setModel(m_previewModel);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 6);
    layout->addWidget(m_preview, 3);

    m_problemLabel = new QLabel(this);
    m_problemLabel->setTextFormat(Qt::PlainText);
    m_problemLabel->setObjectName(QStringLiteral("importProblemText"));
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setStyleSheet(QStringLiteral("color: #a00000;"));
    // The label and the list stay hidden until showProblems finds something to show.
    m_problemLabel->hide();
    layout->addWidget(m_problemLabel);
    m_problemView = new QTableView(this);
    m_problemView->setObjectName(QStringLiteral("importProblems"));
    m_problemView->setAccessibleName(QStringLiteral("匯入問題清單"));
    m_problemModel = new ProblemModel(this);
    m_problemView->setModel(m_problemModel);
    m_problemView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_problemView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_problemView->horizontalHeader()->setStretchLastSection(true);
    m_problemView->verticalHeader()->hide();
    m_problemView->hide();
    layout->addWidget(m_problemView, 3);

    auto *buttons = new QHBoxLayout;
    m_saveButton = new QPushButton(QStringLiteral("另存問題清單(&S)…"), this);
    m_saveButton->setObjectName(QStringLiteral("importSaveProblems"));
    m_saveButton->setAccessibleName(QStringLiteral("另存問題清單"));
    m_saveButton->setEnabled(false);
    m_importButton = new QPushButton(QStringLiteral("匯入(&I)"), this);
    m_importButton->setObjectName(QStringLiteral("importRun"));
    m_importButton->setAccessibleName(QStringLiteral("匯入"));
    m_importButton->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setObjectName(QStringLiteral("importClose"));
    close->setAccessibleName(QStringLiteral("關閉"));
    buttons->addWidget(m_saveButton);
    buttons->addStretch();
    buttons->addWidget(m_importButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Toggling the header rebuilds every combo, because the mapping then changes between matching
    // by name and matching by position. Choices the user made by hand are lost.
    connect(m_header, &QCheckBox::toggled, this, guard([this] { buildMapping(); }));
    connect(m_importButton, &QPushButton::clicked, this, guard([this] { importRows(); }));
    connect(m_saveButton, &QPushButton::clicked, this, guard([this] {
                // Suggests a name in the documents folder. A file data.xlsx gives "data-問題.csv",
                // because completeBaseName drops only the last suffix.
                const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                          .filePath(QFileInfo(m_path).completeBaseName() + QStringLiteral("-問題.csv"));
                const QString path = s_chooser ? s_chooser(true)
                                               : QFileDialog::getSaveFileName(this, QStringLiteral("另存問題清單"), start,
                                                                              QStringLiteral("CSV 檔 (*.csv)"));
                if (!path.isEmpty())
                    saveProblems(path);
            }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 620);
}

ImportDialog::~ImportDialog() = default;

// Returns 0 when the file choice is cancelled or the file cannot be loaded. Otherwise it returns
// the stored count of the last import run before the dialog closed.
int ImportDialog::run(Dataset *dataset, const std::function<void()> &newRowStep, QWidget *parent)
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = s_chooser ? s_chooser(false)
                                   : QFileDialog::getOpenFileName(parent, QStringLiteral("匯入"), start,
                                                                  SheetFile::dialogFilter());
    if (path.isEmpty())
        return 0;
    // The dialog lives on the stack and is shown modally, so lastResult is read after exec
    // returns.
    ImportDialog dialog(dataset, parent);
    dialog.setNewRowStep(newRowStep);
    if (!dialog.load(path))
        return 0;
    dialog.exec();
    return dialog.lastResult().stored;
}

bool ImportDialog::load(const QString &path)
{
    try {
        m_sheet = SheetFile::read(path);
        // An empty file is turned into a refused DbError, so it takes the same warning path as a
        // file that cannot be read.
        if (m_sheet.rows.isEmpty())
            throw DbError::refused(QStringLiteral("檔案「%1」中沒有任何資料，沒有可匯入的列。").arg(QFileInfo(path).fileName()));
    } catch (const DbError &e) {
        MessageBox::Request request;
        request.text = e.message();
        request.icon = MessageBox::Icon::Warning;
        MessageBox::ask(this, request);
        return false;
    }
    // m_path is set only after a successful read. It is used only to suggest the name for the
    // saved problem list.
    m_path = path;
    m_fileLabel->setText(QStringLiteral("檔案：%1（%2 列）").arg(QFileInfo(path).fileName()).arg(m_sheet.rows.size()));
    // A first row naming any field is taken for the column names.
    const QVector<int> byName = m_import.matchColumns(TableImport::headers(m_sheet));
    // matchColumns gives one field index per column, with -1 for no match. A single heading that
    // matches a field is enough to tick the header box.
    const bool header = std::any_of(byName.cbegin(), byName.cend(), [](int f) { return f >= 0; });
    // Blocks the toggled signal so that setChecked does not run buildMapping a second time on top
    // of the explicit call below.
    const QSignalBlocker block(m_header);
    m_header->setChecked(header);
    buildMapping();
    return true;
}

void ImportDialog::buildMapping()
{
    // Deletes the old labels and combos and then the old layout. A QWidget accepts a new layout
    // only when it has none, so the grid below could not be installed otherwise.
    qDeleteAll(m_mappingBox->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    delete m_mappingBox->layout();
    // The pointers are cleared because their combos were just deleted.
    m_combos.clear();
    auto *grid = new QGridLayout(m_mappingBox);
    const bool header = m_header->isChecked();
    const QStringList headers = TableImport::headers(m_sheet);
    // With a header, columns are matched to fields by heading. Without one, they are matched by
    // position.
    const QVector<int> mapping = header ? m_import.matchColumns(headers) : m_import.positionalColumns(m_sheet.columns);
    const QVector<int> targets = m_import.targetFields();
    for (int c = 0; c < m_sheet.columns; ++c) {
        const QString name = header && !headers.value(c).isEmpty()
            ? QStringLiteral("%1 欄「%2」").arg(columnName(c), headers.value(c))
            : QStringLiteral("%1 欄").arg(columnName(c));
        auto *label = new QLabel(name, m_mappingBox);
        label->setTextFormat(Qt::PlainText); // a heading from the file
        auto *combo = new QComboBox(m_mappingBox);
        combo->setObjectName(QStringLiteral("importMap%1").arg(c));
        combo->setAccessibleName(QStringLiteral("%1 匯入到").arg(name));
        label->setBuddy(combo);
        // Item data -1 means the column is not imported, and mappedField returns it unchanged.
        combo->addItem(QStringLiteral("（不匯入）"), -1);
        for (int f : targets) {
            const Field &field = m_dataset->field(f);
            combo->addItem(field.label() == field.name ? field.name
                                                       : QStringLiteral("%1（%2）").arg(field.label(), field.name),
                           f);
        }
        // findData returns -1 when the proposed field is not among the targets. qMax then falls
        // back to index 0, which is the "not imported" item.
        combo->setCurrentIndex(qMax(0, combo->findData(mapping.value(c, -1))));
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
        // Two file columns share each grid row. File column 3 goes in grid row 1, with its label
        // in grid column 2 and its combo in grid column 3.
        grid->addWidget(label, c / 2, (c % 2) * 2);
        grid->addWidget(combo, c / 2, (c % 2) * 2 + 1);
        m_combos << combo;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // An empty stretching row below the last one keeps the pairs packed at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    refreshPreview();
}

void ImportDialog::refreshPreview()
{
    QStringList titles;
    for (int c = 0; c < m_sheet.columns; ++c) {
        const int f = mappedField(c);
        // Each preview column title shows the column letter and the chosen field's label, for
        // example "B → " followed by the label, or the not-imported text.
        titles << QStringLiteral("%1 → %2").arg(columnName(c), f >= 0 ? m_dataset->field(f).label()
                                                                        : QStringLiteral("（不匯入）"));
    }
    // The cast is valid because the constructor created m_previewModel as a PreviewModel.
    static_cast<PreviewModel *>(m_previewModel)->setShape(m_header->isChecked(), titles);
    m_preview->resizeColumnsToContents();
}

int ImportDialog::mappedField(int column) const
{
    const QComboBox *combo = m_combos.value(column);
    // A column with no combo, including any index out of range, gives -1, the same as "not
    // imported".
    return combo ? combo->currentData().toInt() : -1;
}

void ImportDialog::setMappedField(int column, int field)
{
    if (QComboBox *combo = m_combos.value(column))
        combo->setCurrentIndex(qMax(0, combo->findData(field)));
}

QComboBox *ImportDialog::mappingCombo(int column) const
{
    return m_combos.value(column);
}

void ImportDialog::importRows()
{
    QVector<int> mapping;
    // Holds one entry per combo, that is, one per file column, in file order.
    for (int c = 0; c < m_combos.size(); ++c)
        mapping << mappedField(c);
    // The new-row step is passed on each time, so a step set after construction is used.
    m_import.setNewRowStep(m_newRowStep);
    SlowWorkProgress progress(this, QStringLiteral("正在檢查並匯入資料…"), QStringLiteral("匯入"),
                              QStringLiteral("匯入進度"), 1000);
    try {
        m_result = m_import.run(m_sheet, mapping, m_header->isChecked(),
                                [&progress](int done, int total) { return progress.step(done, total); });
    } catch (const DbError &e) {
        m_result = TableImport::Result();
        m_result.problems << ImportProblem{0, 0, QString(), e.message()};
    }
    // A cancelled run returns early and leaves the problem list from the previous run on screen.
    if (m_result.cancelled)
        return;
    showProblems();
    // Only on success is the count reported and the dialog accepted. Otherwise the dialog stays
    // open and lists the problems.
    if (m_result.ok()) {
        MessageBox::Request request;
        request.text = QStringLiteral("已匯入 %1 筆資料。").arg(m_result.stored);
        request.icon = MessageBox::Icon::Information;
        MessageBox::ask(this, request);
        accept();
    }
}

void ImportDialog::showProblems()
{
    static_cast<ProblemModel *>(m_problemModel)->setProblems(m_result.problems);
    // The count includes problems that were found but not kept in the list. With 3 listed and 0
    // unlisted, the label says 3.
    const int count = int(m_result.problems.size()) + m_result.unlisted;
    m_problemLabel->setVisible(count > 0);
    m_problemView->setVisible(count > 0);
    m_saveButton->setEnabled(count > 0);
    if (count == 0)
        return;
    QString text = QStringLiteral("發現 %1 個問題，沒有任何資料匯入。請修正檔案後再匯入。").arg(count);
    if (m_result.unlisted)
        text += QStringLiteral("（只列出前 %1 個）").arg(TableImport::maxListed);
    m_problemLabel->setText(text);
    m_problemView->resizeColumnsToContents();
    // The stretch is set again so that the message column fills the width left after the columns
    // are sized to their contents.
    m_problemView->horizontalHeader()->setStretchLastSection(true);
}

bool ImportDialog::saveProblems(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // Only the listed problems are written. Those counted in unlisted are not in the file.
        file.write(TableImport::problemsCsv(m_result.problems));
        if (file.commit())
            return true;
    }
    MessageBox::Request request;
    request.text = QStringLiteral("無法寫入「%1」：%2").arg(path, file.errorString());
    request.icon = MessageBox::Icon::Warning;
    MessageBox::ask(this, request);
    return false;
}
