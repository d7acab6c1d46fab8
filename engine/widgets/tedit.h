#pragma once

#include <QLineEdit>

/// Plain generated edit box ("TEdit"): parameter input of the query form.
class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr);
};
