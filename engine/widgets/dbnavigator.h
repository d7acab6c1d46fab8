#pragma once

#include <QWidget>

class DataSource;
class DatasetActions;

/// A row of buttons that move through and edit a data source's records: the
/// standard dataset actions (DatasetActions) as tool buttons, each with an
/// accessible name and a tool tip in the program's language.
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit DBNavigator(DataSource *source, QWidget *parent = nullptr);

    DatasetActions *actions() const { return m_actions; }

private:
    DatasetActions *m_actions;
};
