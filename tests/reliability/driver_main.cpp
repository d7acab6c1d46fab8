// tavren_client_driver: one workstation of the concurrency tests.
//
//   tavren_client_driver --connection TEXT --client N --journal FILE
//                        [--seed S --operations K] [--script] [--deadline SECONDS]
//
// Runs the real forms offscreen against the database of the connection
// string, logged in as "ann". With --operations it performs K operations
// chosen by a generator seeded with S; with --script it reads one command a
// line from standard input and answers "ok" (or "unknown") on standard output
// after each:
//   edit-customer CUSTNO FIELD VALUE   修改, type VALUE into FIELD, no save
//   save-customer                      保存 the pending customer edit
//   modify-line ORDNO LINE_ID|- QTY    修改 the document, new QTY on the line, no save
//   save-order                         保存 the pending document
//   refresh                            更新 on both forms
//   quit
// Every outcome goes to the journal (see journal.h). The exit status is 0
// when the forms opened and the run ended in time, whatever the outcomes.

#include "window/application.h"
#include "clientdriver.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "core/dberror.h"
#include "forms/masterdetail.h"
#include "window/messagebox.h"
#include "framework/pub_base.h"
#include "forms/sing.h"
#include "testframe.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TavrenApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("connection"), QStringLiteral("connection string"), QStringLiteral("text")},
                       {QStringLiteral("client"), QStringLiteral("workstation number"), QStringLiteral("n")},
                       {QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("s"), QStringLiteral("1")},
                       {QStringLiteral("operations"), QStringLiteral("operations to run"), QStringLiteral("k"), QStringLiteral("0")},
                       {QStringLiteral("journal"), QStringLiteral("journal file"), QStringLiteral("file")},
                       {QStringLiteral("script"), QStringLiteral("read commands from standard input")},
                       {QStringLiteral("deadline"), QStringLiteral("seconds before giving up"), QStringLiteral("s"), QStringLiteral("120")}});
    parser.process(app);

    QFile journalFile(parser.value(QStringLiteral("journal")));
    if (!journalFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write the journal\n");
        return 2;
    }
    QTextStream journal(&journalFile);

    // A driver that hangs must not hold up the test: it ends itself.
    const int deadline = parser.value(QStringLiteral("deadline")).toInt();
    QTimer::singleShot(deadline * 1000, [&] {
        journal << "failure\tdeadline\t\t\t0\tkept\t0\t0\tdriver ran out of time\n";
        journal.flush();
        std::_Exit(3);
    });

    DataModule1 = new TDataModule1;
    try {
        DataModule1->data_con->setConnectionString(parser.value(QStringLiteral("connection")));
        DataModule1->data_con->open();
        if (DataModule1->data_con->backend() == Backend::PostgreSQL)
            DataModule1->data_con->execute(QStringLiteral("SET search_path TO dbo, public"));
    } catch (const DbError &e) {
        journal << "failure\tconnect\t\t\t0\tkept\t0\t0\t" << e.fullText() << '\n';
        return 2;
    }
    registerFormOpener(QStringLiteral("Tf_single"), &Tf_single::open);
    registerFormOpener(QStringLiteral("Tf_masterdetail"), &Tf_masterdetail::open);
    // The user answers Yes to every question and OK to every message.
    MessageBox::setResponder([](const MessageBox::Request &request) {
        return (request.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });

    int status = 0;
    {
        TestFrame frame; // the main window as the forms see it
        frame.resize(1000, 700);
        frame.show();
        ClientDriver driver(parser.value(QStringLiteral("client")).toInt(), parser.value(QStringLiteral("seed")).toUInt(),
                            journal);
        if (!driver.openForms()) {
            status = 2;
        } else if (parser.isSet(QStringLiteral("script"))) {
            std::string line;
            std::cout << "ready" << std::endl;
            while (std::getline(std::cin, line)) {
                const QStringList command = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (command.value(0) == QLatin1String("quit"))
                    break;
                const bool known = driver.runCommand(command);
                std::cout << (known ? "ok" : "unknown") << std::endl;
            }
        } else {
            driver.runRandom(parser.value(QStringLiteral("operations")).toInt());
        }
        std::fprintf(stderr, "client %d: %d acknowledged, %d conflicts, %d failures\n",
                     parser.value(QStringLiteral("client")).toInt(), driver.acknowledged(), driver.conflicts(),
                     driver.failures());
        // Closing the forms must not ask anything or store anything more.
        MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::No; });
    }
    journal.flush();
    unregisterFormOpeners();
    delete DataModule1;
    DataModule1 = nullptr;
    return status;
}
