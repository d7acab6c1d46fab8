/*
 * Runs one shared print dialog for the data forms. prepare() binds the form's datasets to
 * DataSource1/2, and lookUp() replaces the layout with a generated list of the main dataset's
 * fields, then with the stored template file when the catalog names one that exists. Preview and
 * print reload that file and render it over the three pipelines. Design opens the designer on the
 * held layout and afterwards prints from the file it saved. The buttons rely on a prior prepare(),
 * which sets m_templateFile and m_expectedFile.
 */
#include "reports/print.h"

#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "dataset/dataset.h"
#include "reports/datasetreportsource.h"
#include "dataset/datasource.h"
#include "framework/dataform.h"
#include "window/guard.h"
#include "reports/rendereddocument.h"
#include "catalog/reportdatacatalog.h"
#include "reports/reportdesigner.h"
#include "reports/reporterror.h"
#include "reports/reportgenerator.h"
#include "reports/reportpreview.h"
#include "reports/reportrenderer.h"
#include "reports/reporttemplatefile.h"
#include "reports/reportxml.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Set by instance(), cleared by the destructor and destroyInstance().
Tf_print *f_print = nullptr;

namespace {

// A function-local static, empty until setPreviewHandler() sets it; while empty, preview shows the
// dialog.
Tf_print::PreviewHandler &previewHandler()
{
    static Tf_print::PreviewHandler handler;
    return handler;
}

/// The image-list icons of the buttons: an eye (preview), a printer, a pencil (design).
QIcon drawnIcon(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 120), 1.2));
    // Index 0 is the eye, 1 the printer, and any other index the pencil.
    switch (index) {
    case 0:
        p.drawEllipse(QRectF(1.5, 4.5, 13, 7));
        p.setBrush(QColor(30, 30, 120));
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case 1:
        p.drawRect(QRectF(4.5, 1.5, 7, 4));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(1.5, 5.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    default:
        p.setBrush(QColor(240, 200, 80));
        p.drawPolygon(QPolygonF({QPointF(2, 14), QPointF(3, 10), QPointF(11, 2), QPointF(14, 5), QPointF(6, 13)}));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

Tf_print::Tf_print()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      DataSource1(new DataSource(this)), DataSource2(new DataSource(this)), DataSource3(new DataSource(this))
{
    setObjectName(QStringLiteral("f_print"));
    setWindowTitle(QStringLiteral("打印窗口"));
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    DataSource3->setObjectName(QStringLiteral("DataSource3"));
    const QStringList names = ReportPipelines::names();
    DataSource *sources[3] = {DataSource1, DataSource2, DataSource3};
    // The three sources are registered under the first three names of ReportPipelines::names(), in
    // order, so that list needs at least three entries.
    for (int i = 0; i < 3; ++i) {
        m_sources[i] = std::make_unique<DatasetReportSource>(sources[i]);
        m_pipelines.set(names.at(i), m_sources[i].get());
    }
    m_report = Report::empty();

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setIconSize(QSize(16, 16));
    QFont font = bar->font();
    font.setPixelSize(14);
    // Each button is fixed at 55 × 52 with its caption under the icon in 14-pixel blue text.
    const auto button = [&](const QString &name, const QString &caption, int icon) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(caption);
        b->setAccessibleName(caption);
        b->setIcon(drawnIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFixedSize(55, 52);
        b->setFont(font);
        QPalette palette = b->palette();
        palette.setColor(QPalette::ButtonText, Qt::blue);
        b->setPalette(palette);
        bar->addWidget(b);
        return b;
    };
    // Added in this order, the bar reads 設計, 打印, 預覽 from left to right.
    ToolButton3 = button(QStringLiteral("ToolButton3"), QStringLiteral("設計"), 2);
    ToolButton2 = button(QStringLiteral("ToolButton2"), QStringLiteral("打印"), 1);
    ToolButton1 = button(QStringLiteral("ToolButton1"), QStringLiteral("預覽"), 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    setFixedSize(184, 72);
    move(370, 212);

    connect(ToolButton1, &QToolButton::clicked, this, guard([this] { ToolButton1Click(); }));
    connect(ToolButton2, &QToolButton::clicked, this, guard([this] { ToolButton2Click(); }));
    connect(ToolButton3, &QToolButton::clicked, this, guard([this] { ToolButton3Click(); }));
}

Tf_print::~Tf_print()
{
    // Only the current shared dialog clears the global; any other instance leaves it alone.
    if (f_print == this)
        f_print = nullptr;
}

Tf_print *Tf_print::instance()
{
    if (!f_print) {
        // The dialog has no parent. The quit connection uses it as context, so that connection
        // ends when the dialog is deleted.
        f_print = new Tf_print();
        // Lives for the run; taken down before the application object goes.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, f_print, [] { destroyInstance(); });
    }
    return f_print;
}

void Tf_print::destroyInstance()
{
    // Deleting null does nothing, and the destructor already clears f_print; the reset after it
    // covers both paths.
    delete f_print;
    f_print = nullptr;
}

void Tf_print::showprint(Dataset *dataset)
{
    DataSource1->setDataset(dataset);
}

Tf_print *Tf_print::prepare(const QString &formName, Dataset *main, Dataset *master, std::optional<FormKind> kind,
                            const QString &caption)
{
    Tf_print *dialog = instance();
    dialog->m_caption = caption;
    // Offered unless the form's own request takes it away (prepareForm()).
    dialog->ToolButton3->setEnabled(true);
    // With kind unset, a non-null master gives MasterDetail and a null one SingleTable.
    const FormKind formKind = kind.value_or(master ? FormKind::MasterDetail : FormKind::SingleTable);
    // DataSource2 changes only for a master-detail form; otherwise it keeps the
    // last master table for as long as that form (and so its dataset) lives.
    if (formKind == FormKind::MasterDetail)
        dialog->DataSource2->setDataset(master);
    // The datasets are bound before lookUp() because it reads DataSource1's fields to build the
    // fallback layout.
    dialog->DataSource1->setDataset(main);
    dialog->lookUp(formName, formKind);
    return dialog;
}

Tf_print *Tf_print::prepareForm(QWidget *form, Dataset *main, Dataset *master, std::optional<FormKind> kind)
{
    auto *data = dynamic_cast<DataForm *>(form);
    // A DataForm supplies its report entry; any other widget is looked up by its object name, and
    // both take the window title as caption.
    Tf_print *dialog = prepare(data ? data->reportEntry() : form->objectName(), main, master, kind, form->windowTitle());
    // A read-only window does not change the template it borrows.
    dialog->ToolButton3->setEnabled(!data || data->designsReports());
    return dialog;
}

void Tf_print::showprint(const QString &formName, Dataset *main, Dataset *master, std::optional<FormKind> kind,
                         const QString &caption)
{
    // If prepare() throws, exec() never runs and the dialog stays hidden.
    prepare(formName, main, master, kind, caption)->exec();
}

QString Tf_print::previewTitle() const
{
    // For a template at ".../report/aa.Rtm" the title is "aa"; with no caption and no template it
    // is empty.
    return m_caption.isEmpty() ? QFileInfo(m_templateFile).completeBaseName() : m_caption;
}

void Tf_print::lookUp(const QString &formName, FormKind kind)
{
    m_formName = formName;
    Connection *connection = DataModule1 ? DataModule1->data_con : nullptr;
    // Without a connection it throws, having changed only m_formName.
    if (!connection)
        throw ReportError(QStringLiteral("沒有資料庫連線，無法查詢報表範本。"));
    // The catalog table is created once, on the first request, and stays bound to DataSource3.
    if (!ADOTable1) {
        ADOTable1 = ReportDataCatalog(*connection).companyData(this);
        ADOTable1->setObjectName(QStringLiteral("ADOTable1"));
        DataSource3->setDataset(ADOTable1);
    }
    // Whatever happens below, the previous form's template is gone: it must
    // never be designed, printed or saved under this form's name.
    m_templateFile.clear();
    m_expectedFile.clear();
    Dataset *main = DataSource1->dataset();
    QStringList fields;
    QStringList labels;
    // An inactive or missing main dataset gives empty field lists to the generated layout.
    if (main && main->isActive()) {
        for (int i = 0; i < main->fieldCount(); ++i) {
            fields.append(main->field(i).name);
            labels.append(main->field(i).label());
        }
    }
    m_report = ReportGenerator::list(formName, fields, labels);

    const ReportDataCatalog catalog(*connection);
    const std::optional<QString> stored =
        kind == FormKind::MasterDetail ? catalog.detailPrintName(formName) : catalog.menuPrintName(formName);
    // The second argument tells nameFor() whether the catalog stored no name at all.
    const QString name = ReportTemplateFile::nameFor(stored.value_or(QString()), !stored.has_value());
    m_expectedFile = ReportTemplateFile::pathFor(name);
    // When the file is missing, m_templateFile stays empty and the generated list remains the held
    // layout.
    if (QFileInfo::exists(m_expectedFile)) {
        m_report = ReportXml::load(m_expectedFile);
        m_templateFile = m_expectedFile;
    }
}

RenderedDocument Tf_print::renderStored()
{
    if (m_templateFile.isEmpty())
        throw ReportError(QStringLiteral("找不到報表範本檔案「%1」。請先按「設計」做好範本並儲存。")
                              .arg(m_expectedFile.isEmpty() ? QStringLiteral("(未指定)") : m_expectedFile));
    // The file is read again on every output, so unsaved designer edits held in m_report are
    // replaced.
    m_report = ReportXml::load(m_templateFile);
    return ReportRenderer(m_report, m_pipelines).run();
}

void Tf_print::ToolButton1Click()
{
    const RenderedDocument document = renderStored();
    // A set handler receives the pages instead of the modal preview.
    if (previewHandler()) {
        previewHandler()(document);
        return;
    }
    ReportPreview preview(document, previewTitle(), this);
    preview.exec();
}

void Tf_print::ToolButton2Click()
{
    ToolButton1Click();
}

void Tf_print::ToolButton3Click()
{
    QMap<QString, QStringList> fields;
    for (const QString &name : ReportPipelines::names()) {
        // Each pipeline name selects the data source registered at the same position in the
        // constructor.
        DataSource *source = name == ReportPipelines::names().at(0) ? DataSource1
                           : name == ReportPipelines::names().at(1) ? DataSource2 : DataSource3;
        Dataset *set = source->dataset();
        // sys_data is opened for its field names only when someone designs.
        if (set && !set->isActive() && source == DataSource3)
            set->open();
        fields.insert(name, set && set->isActive() ? set->fieldNames() : QStringList());
    }
    // A template read from the shared, installed folder is saved as the
    // user's own copy, which is then found first.
    const QString saveAs = m_expectedFile.isEmpty()
        ? QString() : ReportTemplateFile::savePathFor(QFileInfo(m_expectedFile).completeBaseName());
    // The designer opens on a file name only when a template was loaded; a new layout gets the
    // path only as a suggestion.
    ReportDesigner designer(m_report, m_templateFile.isEmpty() ? QString() : saveAs, fields, this);
    designer.setSuggestedFileName(saveAs);
    designer.exec();
    // The layout is taken back even when nothing was saved, but printing still reads the file.
    m_report = designer.report();
    if (!designer.fileName().isEmpty())
        m_templateFile = designer.fileName();
}

void Tf_print::setPreviewHandler(PreviewHandler handler)
{
    // Passing an empty function brings the preview dialog back.
    previewHandler() = std::move(handler);
}
