#pragma once

#include "baseform.h"

#include <functional>

class Connection;
class QLabel;
class QLineEdit;
class QPushButton;

/// "server setup": asks for the SQL Server, database, user and password when
/// no connection string is stored yet, tries them and stores the string that
/// connected.
///
/// OK stores and closes only after a successful connection; Test only tries;
/// Cancel (or Esc) ends the program; closing by the frame simply goes on with
/// whatever string the connection holds.
class Tf_serversetup : public Tf_baseform
{
    Q_OBJECT
public:
    explicit Tf_serversetup(QWidget *parent = nullptr);

    /// Creates the dialog, shows it modally and returns the modal result.
    static int showsetup();

    /// The connection string the dialog stores, built from the four fields
    /// exactly as typed; it ends with one blank, which is part of the value.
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

    void BitBtn1Click();  ///< OK
    void BitBtn2Click();  ///< Test
    void BitBtn3Click();  ///< Cancel

    void FormClose(CloseAction &action) override;

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLineEdit *server;
    QLineEdit *database;
    QLineEdit *user;
    QLineEdit *password;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;

private:
    /// Applies the typed settings to the connection and tries them; errors are dropped.
    /// Returns the built string.
    QString tryTyped();
};
