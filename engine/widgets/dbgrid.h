#pragma once

#include <QStringList>
#include <QTableView>
#include <functional>

class QTimer;

class DataSource;
class DatasetModel;
class GridQuickSearch;

/// Data grid over a data source: one column per field, titled by the field's
/// display label, boolean columns as check boxes, read-only unless asked.
///
/// The grid's current row and the dataset's current row stay the same both
/// ways. A click on a column title reports the field's name (the forms sort by
/// it). The model reads the dataset's rows directly, so 100,000 rows cost no
/// widget or item per cell.
///
/// Every grid also has what office users expect of one: a quick search
/// (Ctrl+F; quickSearchBar() can be placed above the grid, otherwise it shows
/// over the grid's top edge), copying the selected cells as tab-separated text
/// (Ctrl+C), pasting tab-separated rows as new rows where setPasteAllowed()
/// says so (Ctrl+V), export of the rows shown to CSV and XLSX, remembered
/// column widths and order (GridSettings), and a right-click menu with these
/// commands (GridMenu).
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    DatasetModel *datasetModel() const { return m_model; }

    /// Cells may be changed (detail pages); read-only by default.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    /// Several cells and rows may be selected (drag, Ctrl and Shift with the
    /// mouse or the arrows, Ctrl+A); on by default, off selects one cell.
    void setMultiSelect(bool on);
    /// A click selects the whole row.
    void setRowSelect(bool on);

    /// The column of the current cell (0 when none).
    int selectedIndex() const;
    /// Makes column \a column of the current row the current cell.
    void setSelectedIndex(int column);

    /// The quick search of this grid: a bar with the search field and the
    /// match count. The owner may put it into a layout above the grid; left
    /// alone, it shows over the grid when the user presses Ctrl+F.
    GridQuickSearch *quickSearchBar();
    /// Starts the quick search: shows the bar and puts the cursor into it.
    void startQuickSearch();

    /// Ctrl+V (and the menu's paste) appends the rows pasted to the dataset;
    /// off by default. A form turns it on for a grid whose rows the user may
    /// add, such as the detail grid of an unlocked document.
    void setPasteAllowed(bool allowed);
    bool isPasteAllowed() const { return m_pasteAllowed; }
    /// While \a paused the current cell stays where it is as the dataset adds
    /// rows (a paste of many lines: moving it costs a pass over every row's
    /// position each time); unpausing shows the dataset's current row once.
    void setFollowPaused(bool paused);

    /// The menu's 匯入 runs \a importer; without one (the default, and for a
    /// user without the add right) the item is disabled.
    void setImporter(std::function<void()> importer) { m_importer = std::move(importer); }
    const std::function<void()> &importer() const { return m_importer; }

    /// Key under which the column widths and order are remembered for the
    /// logged-in user; by default the form's name and title and the grid's name.
    QString settingsKey() const;
    void setSettingsKey(const QString &key);
    /// Back to the default widths and order, forgetting the remembered ones.
    void resetColumns();
    /// Widths that fit each column's title and the values of its first screen
    /// of rows, within fitWidthLimit(); remembered widths are applied after it.
    void fitColumns();
    /// The widest a column is made by fitColumns().
    static int fitWidthLimit() { return 320; }

signals:
    /// A column title was clicked: the field shown in that column.
    void titleClicked(const QString &fieldName);
    /// The grid was double-clicked where there is no cell (below the last
    /// row, or anywhere in a grid without rows).
    void blankDoubleClicked();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    /// A new font (the window joining the main frame passes its font on)
    /// fits the columns again, remembered widths still winning.
    void changeEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void followDataset();
    /// Writes column widths changed moments ago, before the grid goes.
    void flushSettings();
    /// The columns have been set up anew: the remembered widths and order apply.
    void columnsReset();
    /// Whether \a event is one of the grid's own keys (search, copy, paste).
    static bool isGridKey(const QKeyEvent *event);
    /// Shows the sort arrow on the column the dataset's rows are sorted by.
    void showSortColumn();

    DataSource *m_source = nullptr;
    DatasetModel *m_model;
    bool m_readOnly = true;
    bool m_following = false;
    int m_modelChanging = 0; ///< inside a row insertion, removal or reset of the model
    bool m_followPaused = false;
    GridQuickSearch *m_search = nullptr;
    bool m_pasteAllowed = false;
    std::function<void()> m_importer;
    QString m_settingsKey;
    QStringList m_restoredFields; ///< the fields whose remembered widths were last applied
    bool m_restoring = false;
    bool m_fitWithoutRows = false; ///< widths fitted to titles only; rows arriving fit them again
    QTimer *m_saveTimer;
};
