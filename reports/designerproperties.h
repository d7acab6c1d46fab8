#pragma once

#include "reports/reportitem.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

/// The designer's property editor: the selected item's settings, or the
/// selected band's height. Every finished edit is reported as a whole new
/// item (or height), which the designer records as one undoable step.
class DesignerProperties : public QWidget
{
    Q_OBJECT
public:
    explicit DesignerProperties(QWidget *parent = nullptr);

    void showItem(const ReportItem &item);
    void showBand(const QString &caption, double height);
    void showNothing();

    QLineEdit *textEdit;
    QComboBox *pipelineBox;
    QLineEdit *fieldEdit;
    QComboBox *functionBox;
    QLineEdit *formatEdit;
    QFontComboBox *fontBox;
    QDoubleSpinBox *sizeBox;
    QCheckBox *boldBox;
    QComboBox *alignBox;
    QCheckBox *wrapBox;
    QLineEdit *borderEdit;
    QDoubleSpinBox *xBox;
    QDoubleSpinBox *yBox;
    QDoubleSpinBox *widthBox;
    QDoubleSpinBox *heightBox;
    QDoubleSpinBox *bandHeightBox;

signals:
    void itemEdited(const ReportItem &item);
    void bandHeightEdited(double height);

private:
    void emitItem();
    QDoubleSpinBox *lengthBox();

    QFormLayout *m_form;
    QLabel *m_kind;
    ReportItem m_item;
    bool m_filling = false;
    bool m_band = false;
};
