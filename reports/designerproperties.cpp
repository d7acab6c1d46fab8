/*
 * A property panel that shows either one report item or one band. showItem and showBand fill the
 * editors while m_filling is set, and both emitting paths return while it is set. showNothing
 * hides every row and leaves band mode. When the user finishes an edit, emitItem rebuilds a
 * ReportItem from all editors on top of the last shown item. It emits itemEdited only when the
 * result differs, then keeps it as the new baseline. A band-height edit emits bandHeightEdited
 * instead.
 */
#include "reports/designerproperties.h"

#include "window/guard.h"
#include "reports/report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

DesignerProperties::DesignerProperties(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("properties"));
    m_form = new QFormLayout(this);
    m_kind = new QLabel(this);
    m_form->addRow(QStringLiteral("項目"), m_kind);
    // Sets the accessible name to the row's caption and returns the editor; each static_cast below
    // is sound because every call passes a new widget of exactly that type.
    const auto row = [this](const QString &caption, QWidget *editor) {
        editor->setAccessibleName(caption);
        m_form->addRow(caption, editor);
        return editor;
    };
    textEdit = static_cast<QLineEdit *>(row(QStringLiteral("文字"), new QLineEdit(this)));
    pipelineBox = static_cast<QComboBox *>(row(QStringLiteral("資料管道"), new QComboBox(this)));
    // The pipeline choice is limited to these three names; showItem selects by text and emitItem
    // writes back the current text.
    pipelineBox->addItems({QStringLiteral("DBPipeline1"), QStringLiteral("DBPipeline2"), QStringLiteral("DBPipeline3")});
    fieldEdit = static_cast<QLineEdit *>(row(QStringLiteral("欄位"), new QLineEdit(this)));
    functionBox = static_cast<QComboBox *>(row(QStringLiteral("統計"), new QComboBox(this)));
    // The index is cast to and from ReportItem::Aggregate in showItem and emitItem, so this order
    // must follow that enum.
    functionBox->addItems({QStringLiteral("合計"), QStringLiteral("筆數"), QStringLiteral("平均")});
    formatEdit = static_cast<QLineEdit *>(row(QStringLiteral("格式"), new QLineEdit(this)));
    fontBox = static_cast<QFontComboBox *>(row(QStringLiteral("字型"), new QFontComboBox(this)));
    sizeBox = static_cast<QDoubleSpinBox *>(row(QStringLiteral("字級"), new QDoubleSpinBox(this)));
    sizeBox->setRange(1, 200);
    boldBox = static_cast<QCheckBox *>(row(QStringLiteral("粗體"), new QCheckBox(this)));
    alignBox = static_cast<QComboBox *>(row(QStringLiteral("對齊"), new QComboBox(this)));
    alignBox->addItems({QStringLiteral("靠左"), QStringLiteral("置中"), QStringLiteral("靠右")});
    wrapBox = static_cast<QCheckBox *>(row(QStringLiteral("自動換行"), new QCheckBox(this)));
    borderEdit = static_cast<QLineEdit *>(row(QStringLiteral("框線 (ltrb)"), new QLineEdit(this)));
    xBox = static_cast<QDoubleSpinBox *>(row(QStringLiteral("左 (mm)"), lengthBox()));
    yBox = static_cast<QDoubleSpinBox *>(row(QStringLiteral("上 (mm)"), lengthBox()));
    widthBox = static_cast<QDoubleSpinBox *>(row(QStringLiteral("寬 (mm)"), lengthBox()));
    heightBox = static_cast<QDoubleSpinBox *>(row(QStringLiteral("高 (mm)"), lengthBox()));
    // The band height may not go below 0, while the other lengths allow −1000 mm.
    bandHeightBox = static_cast<QDoubleSpinBox *>(row(QStringLiteral("區段高度 (mm)"), lengthBox()));
    bandHeightBox->setMinimum(0);

    // A single guarded handler serves every item editor. Line edits and spin boxes fire on
    // editingFinished, combo boxes on activated (a user choice only), and check boxes on clicked.
    const auto edited = guard([this] { emitItem(); });
    for (QLineEdit *edit : {textEdit, fieldEdit, formatEdit, borderEdit})
        connect(edit, &QLineEdit::editingFinished, this, edited);
    for (QDoubleSpinBox *box : {sizeBox, xBox, yBox, widthBox, heightBox})
        connect(box, &QDoubleSpinBox::editingFinished, this, edited);
    for (QComboBox *box : {pipelineBox, functionBox, alignBox})
        connect(box, &QComboBox::activated, this, edited);
    connect(fontBox, &QFontComboBox::activated, this, edited);
    connect(boldBox, &QCheckBox::clicked, this, edited);
    connect(wrapBox, &QCheckBox::clicked, this, edited);
    // Band height has its own path: it emits only while a band is shown, and never during filling.
    connect(bandHeightBox, &QDoubleSpinBox::editingFinished, this, guard([this] {
                if (m_band && !m_filling)
                    emit bandHeightEdited(bandHeightBox->value());
            }));
    showNothing();
}

QDoubleSpinBox *DesignerProperties::lengthBox()
{
    auto *box = new QDoubleSpinBox(this);
    // Lengths run from −1000 to 5000 mm, with one decimal and a step of 1 mm.
    box->setRange(-1000, 5000);
    box->setDecimals(1);
    box->setSingleStep(1);
    return box;
}

void DesignerProperties::showNothing()
{
    // Clearing m_band lets emitItem work again once an item is shown; m_item is kept.
    m_band = false;
    m_kind->setText(QStringLiteral("（未選取）"));
    for (QWidget *w : QList<QWidget *>{textEdit, pipelineBox, fieldEdit, functionBox, formatEdit, fontBox, sizeBox,
                                       boldBox, alignBox, wrapBox, borderEdit, xBox, yBox, widthBox, heightBox,
                                       bandHeightBox})
        m_form->setRowVisible(w, false);
}

void DesignerProperties::showBand(const QString &caption, double height)
{
    // Hides all item rows first, so only the band height row remains.
    showNothing();
    m_filling = true;
    m_band = true;
    m_kind->setText(caption);
    m_form->setRowVisible(bandHeightBox, true);
    bandHeightBox->setValue(height);
    m_filling = false;
}

void DesignerProperties::showItem(const ReportItem &item)
{
    showNothing();
    m_filling = true;
    m_item = item;
    // kinds is indexed by int(item.kind), so its order must match ReportItem::Kind.
    static const QString kinds[] = {QStringLiteral("文字"), QStringLiteral("欄位"), QStringLiteral("運算式"),
                                    QStringLiteral("統計"), QStringLiteral("線"), QStringLiteral("方框"),
                                    QStringLiteral("圖片")};
    m_kind->setText(kinds[int(item.kind)]);
    // Text rows appear for Text and Expression, data rows for Field and Aggregate, and the
    // function row for Aggregate alone. Style rows follow isTextual(), and geometry rows are
    // always shown.
    const bool text = item.kind == ReportItem::Kind::Text || item.kind == ReportItem::Kind::Expression;
    const bool data = item.kind == ReportItem::Kind::Field || item.kind == ReportItem::Kind::Aggregate;
    m_form->setRowVisible(textEdit, text);
    m_form->setRowVisible(pipelineBox, data);
    m_form->setRowVisible(fieldEdit, data);
    m_form->setRowVisible(functionBox, item.kind == ReportItem::Kind::Aggregate);
    for (QWidget *w : QList<QWidget *>{formatEdit, fontBox, sizeBox, boldBox, alignBox, wrapBox, borderEdit})
        m_form->setRowVisible(w, item.isTextual());
    for (QWidget *w : QList<QWidget *>{xBox, yBox, widthBox, heightBox})
        m_form->setRowVisible(w, true);
    // Every editor is filled, even on hidden rows, because emitItem reads all of them; hidden
    // values thus pass through unchanged.
    textEdit->setText(item.text);
    pipelineBox->setCurrentText(item.pipeline);
    fieldEdit->setText(item.field);
    functionBox->setCurrentIndex(int(item.aggregate));
    formatEdit->setText(item.format);
    fontBox->setCurrentFont(QFont(item.fontFamily));
    sizeBox->setValue(item.fontSize);
    boldBox->setChecked(item.bold);
    const Qt::Alignment h = item.alignment & Qt::AlignHorizontal_Mask;
    // Only the horizontal part is shown; AlignRight | AlignVCenter gives index 2, and any other
    // horizontal flag, such as AlignJustify, gives 0.
    alignBox->setCurrentIndex(h == Qt::AlignHCenter ? 1 : h == Qt::AlignRight ? 2 : 0);
    wrapBox->setChecked(item.wordWrap);
    // Borders become letters in l, t, r, b order; Left | Bottom gives "lb".
    QString sides;
    if (item.borders & ReportItem::Left) sides += QLatin1Char('l');
    if (item.borders & ReportItem::Top) sides += QLatin1Char('t');
    if (item.borders & ReportItem::Right) sides += QLatin1Char('r');
    if (item.borders & ReportItem::Bottom) sides += QLatin1Char('b');
    borderEdit->setText(sides);
    xBox->setValue(item.rect.x());
    yBox->setValue(item.rect.y());
    widthBox->setValue(item.rect.width());
    heightBox->setValue(item.rect.height());
    m_filling = false;
}

void DesignerProperties::emitItem()
{
    // Ignores edits while filling and while a band is shown, where the item editors are hidden.
    if (m_filling || m_band)
        return;
    // Starting from m_item keeps the fields this panel has no editor for, such as colour,
    // background, line width, italic and image.
    ReportItem item = m_item;
    item.text = textEdit->text();
    item.pipeline = pipelineBox->currentText();
    item.field = fieldEdit->text().trimmed();
    item.aggregate = ReportItem::Aggregate(functionBox->currentIndex());
    item.format = formatEdit->text();
    // The font box always shows some font, so the family is written back only for textual items,
    // whose font row is visible.
    if (item.isTextual())
        item.fontFamily = fontBox->currentFont().family();
    item.fontSize = sizeBox->value();
    item.bold = boldBox->isChecked();
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    // The vertical bits stay as stored; with AlignBottom stored and 置中 chosen, the result is
    // AlignHCenter | AlignBottom. The clamp maps an index of −1 to 0.
    item.alignment = aligns[std::clamp(alignBox->currentIndex(), 0, 2)] | (item.alignment & Qt::AlignVertical_Mask);
    item.wordWrap = wrapBox->isChecked();
    item.borders = 0;
    const QString sides = borderEdit->text();
    // Each letter is matched case-sensitively, in any order, and other characters are ignored;
    // "bt" sets Top and Bottom, while "LT" sets nothing.
    if (sides.contains(QLatin1Char('l'))) item.borders |= ReportItem::Left;
    if (sides.contains(QLatin1Char('t'))) item.borders |= ReportItem::Top;
    if (sides.contains(QLatin1Char('r'))) item.borders |= ReportItem::Right;
    if (sides.contains(QLatin1Char('b'))) item.borders |= ReportItem::Bottom;
    item.rect = QRectF(xBox->value(), yBox->value(), widthBox->value(), heightBox->value());
    // Leaving an untouched editor rebuilds an equal item, so nothing is emitted.
    if (item == m_item)
        return;
    // Becomes the baseline for the next comparison, so repeating the same edit emits only once.
    m_item = item;
    emit itemEdited(item);
}
