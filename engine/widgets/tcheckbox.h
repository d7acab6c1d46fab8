#pragma once

#include <QCheckBox>

/// Plain generated check box ("TCheckBox"): a boolean parameter of the query form.
/// It can be made read-only: it keeps the focus but ignores clicks and keys.
class TCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TCheckBox(QWidget *parent = nullptr);

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_readOnly = false;
};
