// A client stand-in for the signal test: it opens the database named on its
// command line, catches signals as the client does, writes half a save (a row
// inside an open transaction) and then waits, either in the main event loop
// ("idle") or in a question nobody answers ("question"), the way a save can
// wait for the user. The test sends it SIGTERM or SIGINT and looks at what
// the database kept. Should the wait ever end otherwise, the save is
// committed and the exit code says so.

#include "window/application.h"
#include "sql/connection.h"
#include "dataset/datamodule.h"
#include "window/messagebox.h"
#include "shell/programend.h"

#include <QThread>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    ProgramEnd::catchSignals();
    DataModule1 = new TDataModule1(&app);
    Connection *con = DataModule1->data_con;
    con->setConnectionString(args.at(1));
    con->open();
    con->beginWriteTransaction();
    con->execute(QStringLiteral("insert into probe (id, note) values (?, ?)"), {1, QStringLiteral("一半")});
    // "ready" and the depth of event loops it was written from.
    const auto ready = [] {
        std::printf("ready %d\n", int(QThread::currentThread()->loopLevel()));
        std::fflush(stdout);
    };
    if (args.at(2) == QLatin1String("question")) {
        QTimer::singleShot(0, [ready] {
            QTimer::singleShot(0, ready);
            MessageBox::Request question;
            question.text = QStringLiteral("數據已被修改,是否保存?");
            question.buttons = QMessageBox::Yes | QMessageBox::No;
            MessageBox::ask(nullptr, question);
            QCoreApplication::exit(4);
        });
    } else {
        QTimer::singleShot(0, ready);
    }
    const int code = app.exec();
    if (ProgramEnd::requested())
        return code;
    con->commit();
    return code == 0 ? 3 : code;
}
