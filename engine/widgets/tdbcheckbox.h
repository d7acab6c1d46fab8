#pragma once

#include <QCheckBox>

class DataSource;
class FieldLink;

/// Data-bound check box ("TDBCheckBox") of a boolean field.
///
/// A click writes the value at once (there is no half-typed state); in a
/// browsing dataset it first asks the data source to start editing. Read-only
/// ignores clicks and the space key but keeps the focus, so the box can be
/// reached by Tab.
class TDBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    void setDataField(const QString &name);
    QString dataField() const;

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showValue();
    void write(bool checked);

    FieldLink *m_link;
    bool m_readOnly = true;
    bool m_showing = false;
};
