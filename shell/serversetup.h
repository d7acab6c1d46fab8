#pragma once

#include "window/baseform.h"

#include <functional>

class Connection;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
enum class Backend;

/// "server setup": asks where the database is, tries it and stores the
/// connection string that connected. Shown when no connection string is
/// stored yet, or at any start with "tavren --setup".
///
/// A choice of database sits above the settings: SQL Server (the default:
/// server, database, user, password, stored as the OLE DB string other tools
/// read), PostgreSQL (host, port, database, user, password) or SQLite (a file);
/// below them, for every database, the option to read documents' lines on
/// demand ("Load On Demand=Yes", off unless ticked).
/// OK stores and closes only after a successful connection; Test only tries;
/// a failed try shows the server's reason below "連接失敗！". Cancel (or Esc)
/// ends the program; closing by the frame simply goes on with whatever string
/// the connection holds.
class Tf_serversetup : public Tf_baseform
{
    Q_OBJECT
public:
    explicit Tf_serversetup(QWidget *parent = nullptr);

    /// Creates the dialog, shows it modally and returns the modal result.
    /// \a current, when given, fills the fields (a stored string being changed).
    static int showsetup(const QString &current = QString());

    /// The connection string the dialog stores for SQL Server, built from the
    /// four fields exactly as typed; it ends with one blank, which is part of the value.
    static QString buildConnectionString(const QString &server, const QString &database,
                                         const QString &user, const QString &password);
    /// The string the connection holds before anything else was applied.
    static QString initialConnectionString();
    /// The fixed server host and workstation names of the strings above.
    static QString serverHostName();
    static QString workstationName();

    /// Tests: replaces the connection attempt (default: Connection::open()).
    using Connector = std::function<void(Connection &)>;
    static void setConnector(Connector connector);
    /// Tests: replaces the file dialog of the SQLite page; returns the chosen file or empty.
    using FileChooser = std::function<QString(QWidget *parent, const QString &current)>;
    static void setFileChooser(FileChooser chooser);

    /// The database chosen above the settings.
    Backend chosenBackend() const;
    /// Chooses \a backend and shows its settings.
    void choose(Backend backend);
    /// Fills the fields from \a connectionString (its provider picks the database).
    void fillFrom(const QString &connectionString);
    /// The string the typed settings of the chosen database make.
    QString typedConnectionString() const;

    void BitBtn1Click();  ///< OK
    void BitBtn2Click();  ///< Test
    void BitBtn3Click();  ///< Cancel
    /// The SQLite page's "..." button: chooses the database file.
    void browseClick();

    void FormClose(CloseAction &action) override;

    QLabel *kindLabel;
    QComboBox *kind;          ///< SQL Server, PostgreSQL, SQLite
    QStackedWidget *pages;    ///< one page of settings per database, in the order of kind

    // SQL Server
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLineEdit *server;
    QLineEdit *database;
    QLineEdit *user;
    QLineEdit *password;

    // PostgreSQL
    QLineEdit *pgHost;
    QSpinBox *pgPort;
    QLineEdit *pgDatabase;
    QLineEdit *pgUser;
    QLineEdit *pgPassword;

    // SQLite
    QLineEdit *sqliteFile;
    QPushButton *sqliteBrowse;

    /// "Load On Demand=Yes": the document window reads the documents not
    /// approved and each document's lines when first visited (off by default).
    QCheckBox *loadOnDemand;

    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;

private:
    /// Applies the typed settings to the connection and tries them; errors are
    /// kept in m_reason. Returns the built string.
    QString tryTyped();
    /// The string of the chosen database's settings, without the reading option.
    QString typedSettings() const;
    /// "連接失敗！" with the reason of the last try below it.
    void showFailure();
    QWidget *buildSqlServerPage();
    QWidget *buildPostgresPage();
    QWidget *buildSqlitePage();

    QString m_reason;
};
