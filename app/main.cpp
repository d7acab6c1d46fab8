// The client: connect, log in, then the main window's message loop.
//
// The same file builds tavren-screenshots (TAVREN_SCREENSHOTS defined): the
// client with a scripted walk through its windows, for the documentation.

#include "window/application.h"
#include "app/commandline.h"
#include "catalog/catalognames.h"
#include "window/busycursor.h"
#include "dataset/datamodule.h"
#include "shell/login_in.h"
#include "shell/mainwindw.h"
#include "forms/approvedview.h"
#include "forms/masterdetail.h"
#include "shell/programend.h"
#include "reports/print.h"
#include "forms/queryform.h"
#include "forms/sing.h"
#ifdef TAVREN_SCREENSHOTS
#include "app/screenshotscript.h"
#endif

#include <QLibraryInfo>
#include <QScreen>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    // --version and --help answer before the application object asks for a
    // display.
    if (const int code = CommandLine::answerWithoutDisplay(argc, argv); code >= 0)
        return code;

    TavrenApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavren"));
    // SIGTERM and SIGINT end the program without a question, storing nothing half.
    ProgramEnd::catchSignals();

    // Qt's own texts (standard buttons such as OK, Cancel, Yes and No) in
    // Traditional Chinese, like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
                     QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    // What each menu entry opens. Listed here, not registered by the window
    // classes themselves: a static library leaves out an object file that
    // nothing refers to, and with it any registration it would have made.
    Tf_mainwindow::registerDialogOpeners();
    registerFormOpener(QString(Catalog::FormType::single), &Tf_single::open);
    registerFormOpener(QString(Catalog::FormType::masterdetail), &Tf_masterdetail::open);
    registerFormOpener(QString(Catalog::FormType::queryform), &TF_queryform::open);
    registerFormOpener(QString(Catalog::FormType::approvedview), &Tf_approvedview::open);
    // The data forms' print button, handed to the print dialog.
    setPrintHandler([](QWidget *form, Dataset *dataset, Dataset *master) {
        std::optional<Tf_print::FormKind> kind;
        if (master)
            kind = Tf_print::FormKind::MasterDetail;
        else if (qobject_cast<TF_queryform *>(form))
            kind = Tf_print::FormKind::Query;
        Tf_print::prepareForm(form, dataset, master, kind)->exec();
    });

    // "tavren --setup" asks for the database even when one is stored, so that
    // a server that moved can be set without the administrator's tool.
    Tf_mainwindow::setSetupAtStart(QCoreApplication::arguments().contains(QStringLiteral("--setup")));

    // The shared connection and catalog datasets, for the whole run.
    DataModule1 = new TDataModule1(&app);
    BusyCursor::follow(DataModule1->data_con);

#ifdef TAVREN_SCREENSHOTS
    ScreenshotScript::startIfRequested();
#endif

    // Its creation step connects to the database, asking for the server when
    // none is stored; the window is not shown before the login.
    createForm<Tf_mainwindow>();
    if (ProgramEnd::requested()) {
        delete f_mainwindow;
        return ProgramEnd::exitCode();
    }

    // The login dialog ends the program itself on Cancel or a third failure.
    Tf_login *f_login = createForm<Tf_login>();
    f_login->showModal();
    if (ProgramEnd::requested() || !f_login->loggedIn()) {
        delete f_mainwindow;
        return ProgramEnd::exitCode();
    }

    // The frame starts maximized. Without a window manager (a bare X server,
    // xvfb-run) nobody acts on that request, so the frame is first given the
    // screen's free area itself and never shows at its design size.
    if (QScreen *screen = f_mainwindow->screen())
        f_mainwindow->setGeometry(screen->availableGeometry());
    f_mainwindow->showMaximized();
    return app.exec();
}
