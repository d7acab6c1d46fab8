#pragma once

#include "reports/report.h"

#include <QMainWindow>
#include <QMap>
#include <functional>

class DesignerProperties;
class DesignerScene;
class QGraphicsView;
class QTreeWidget;
class QUndoStack;

/// The report designer: the report's bands on a page, a palette of items,
/// the fields of each pipeline to drag onto a band, a property editor,
/// undo and redo, and the file commands.
///
/// It edits its own copy of the report; report() gives the result. Save
/// writes to the template's file name when one is set and asks for one
/// otherwise (offering the file the form's print look-up would find); Save
/// As always asks. The window is modal: exec() returns when it is closed.
class ReportDesigner : public QMainWindow
{
    Q_OBJECT
public:
    /// \a fields: the field names of each pipeline ("DBPipeline1" ...).
    ReportDesigner(const Report &report, const QString &fileName, const QMap<QString, QStringList> &fields,
                   QWidget *parent = nullptr);
    ~ReportDesigner() override;

    /// Shows the designer modally and returns when it is closed.
    void exec();

    const Report &report() const { return m_report; }
    QString fileName() const { return m_fileName; }
    /// The file offered when Save has to ask for one.
    void setSuggestedFileName(const QString &fileName) { m_suggested = fileName; }

    /// Replaces the report as one undoable step.
    void change(const Report &report);
    void undo();
    void redo();
    /// Adds an item of \a kind to the selected band (the detail band when none is selected).
    void addItem(ReportItem item);
    /// Adds a field of \a pipeline to band \a band at \a mm.
    void addField(int band, const QString &pipeline, const QString &field, const QPointF &mm);
    void deleteSelected();
    /// Selects item \a index of band \a band (or the band alone with index -1).
    void select(int band, int index);
    int selectedBand() const { return m_band; }
    int selectedItem() const { return m_item; }

    void openClick();
    /// Saves; returns false when the user cancelled the file choice.
    bool saveClick();
    bool saveAsClick();
    /// Writes the report to \a fileName and makes it the template's file name.
    void saveTo(const QString &fileName);

    /// Tests: answers the file dialogs (save: true for Save/Save As) instead of showing them.
    using FileChooser = std::function<QString(bool save, const QString &suggested)>;
    static void setFileChooser(FileChooser chooser);

    DesignerScene *scene() const { return m_scene; }
    QGraphicsView *view() const { return m_view; }
    DesignerProperties *properties() const { return m_properties; }
    QTreeWidget *fieldTree() const { return m_fields; }
    QUndoStack *undoStack() const { return m_undo; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void apply(const Report &report);
    void refresh();
    QString chooseFile(bool save, const QString &suggested);
    ReportItem *selected();

    Report m_report;
    QString m_fileName;
    QString m_suggested;
    int m_band = -1;
    int m_item = -1;
    DesignerScene *m_scene;
    QGraphicsView *m_view;
    DesignerProperties *m_properties;
    QTreeWidget *m_fields;
    QUndoStack *m_undo;
    bool m_closed = false;
};
