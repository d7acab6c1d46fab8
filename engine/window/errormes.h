#pragma once

#include <QDialog>

class ErrorReport;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/// The error dialog: program file, the active window's caption and the
/// message of an exception that no code caught. One is created per error and
/// shown modally (objectName "f_errormes").
///
/// Below the message a "詳細" button unfolds the details: the server's error
/// code and the statement that failed, as selectable text that a user can copy
/// for whoever looks into the fault. The details start folded, so the dialog
/// first looks as it always has, and the button is hidden when there are none.
class Tf_errormes : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_errormes(QWidget *owner = nullptr);

    /// Fills Edit1 (program file), Edit2 (caption of the active window),
    /// Memo1 (the report's message, one line per line break) and the details.
    void fill(const ErrorReport &report);

    /// Creates a dialog owned by \a owner, fills it and runs it modally.
    /// Without an owner the dialog is freed when it closes and null is returned;
    /// with one it lives until the owner is destroyed.
    static Tf_errormes *present(QWidget *owner, const ErrorReport &report);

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
    /// Unfolds and folds the details (checked while they are shown).
    QPushButton *DetailsButton;
    /// The details: error code and statement, read-only, selectable.
    QPlainTextEdit *Details;

    /// Closes the dialog, ending its modal loop.
    void BitBtn1Click();
    /// Shows or hides the details, growing or shrinking the dialog to fit.
    void showDetails(bool shown);

    /// Shows the fields from their start: a dialog gives its first field the
    /// focus as if tabbed into, which would select the whole program path and
    /// scroll it to its end.
    void setVisible(bool visible) override;
};
