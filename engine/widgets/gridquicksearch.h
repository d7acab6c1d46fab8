#pragma once

#include <QWidget>

class DBGrid;
class QLabel;
class QLineEdit;

/// The quick-search bar of a grid: a search field and the number of rows
/// that match.
///
/// Each key narrows the grid's rows to those where a visible column shows the
/// text (Dataset::setSearch(): on the rows held, never fetched again, on top of
/// the form's own filter, which stays as it was). Esc empties the field and
/// shows every row the filter lets through again; a bar shown over the grid
/// then hides and gives the focus back to the grid.
class GridQuickSearch : public QWidget
{
    Q_OBJECT
public:
    explicit GridQuickSearch(DBGrid *grid, QWidget *parent = nullptr);

    QString text() const;
    /// Searches for \a text as if typed.
    void setText(const QString &text);
    /// Empties the field and ends the search.
    void clear();
    /// Puts the cursor into the field, its text selected.
    void focusField();
    QLineEdit *field() const { return m_edit; }
    /// "符合 n 筆" while searching, empty otherwise.
    QString countText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void showCount();
    /// Esc: clears, and hands the focus back to a grid it covers.
    void escape();

    DBGrid *m_grid;
    QLineEdit *m_edit;
    QLabel *m_count;
};
