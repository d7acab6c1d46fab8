#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/// The error dialog: program file, the active window's caption and the
/// message of an exception that no code caught. One is created per error and
/// shown modally (objectName "f_errormes").
class Tf_errormes : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_errormes(QWidget *owner = nullptr);

    /// Fills Edit1 (program file), Edit2 (caption of the active window) and
    /// Memo1 (\a message, one line per line break).
    void fill(const QString &message);

    /// Creates a dialog owned by \a owner, fills it and runs it modally.
    /// Without an owner the dialog is freed when it closes and null is returned;
    /// with one it lives until the owner is destroyed.
    static Tf_errormes *present(QWidget *owner, const QString &message);

    /// Caption of the application's active window: for the main frame, the
    /// active child form's caption; empty when no window is active.
    static QString activeCaption();

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label4;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QPlainTextEdit *Memo1;
    QPushButton *BitBtn1;

    /// Closes the dialog, ending its modal loop.
    void BitBtn1Click();

    /// Shows the fields from their start: a dialog gives its first field the
    /// focus as if tabbed into, which would select the whole program path and
    /// scroll it to its end.
    void setVisible(bool visible) override;
};
