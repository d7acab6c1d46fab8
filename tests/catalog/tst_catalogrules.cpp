/*
 * Table-driven check of the four CatalogRules predicates. rules_data lists names, each with the
 * answers expected from isIdentifier, isFormType, isCommand and isReserved. rules runs every row
 * through all four. A form type or command row also expects a valid identifier that is not
 * reserved, so the predicates must agree with each other.
 */
#include "catalog/catalogrules.h"

#include <QTest>

using namespace Qt::StringLiterals;

/// The naming rules every reader of the catalog shares: the dispatcher, the
/// main window building its menu, the layout store and the catalog check.
class TestCatalogRules : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
};

void TestCatalogRules::rules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("identifier");
    QTest::addColumn<bool>("formType");
    QTest::addColumn<bool>("command");
    QTest::addColumn<bool>("reserved");

    // The arguments are streamed in column order, so their order must match the addColumn calls
    // above.
    auto row = [](const char *tag, const QString &name, bool identifier, bool formType, bool command, bool reserved) {
        QTest::newRow(tag) << name << identifier << formType << command << reserved;
    };
    row("plain entry", u"customer"_s, true, false, false, false);
    row("underscore first", u"_x1"_s, true, false, false, false);
    row("single form", u"Tf_single"_s, true, true, false, false);
    row("master-detail form", u"Tf_masterdetail"_s, true, true, false, false);
    row("query form", u"Tf_queryform"_s, true, true, false, false);
    row("about", u"Tf_about"_s, true, true, false, false);
    row("approved documents", u"Tf_approvedview"_s, true, true, false, false);
    // Form types are compared exactly; the query form's class name is no form type.
    row("form type in other case", u"tf_single"_s, true, false, false, false);
    row("query form class name", u"TF_queryform"_s, true, false, false, false);
    row("change password", u"changepassword"_s, true, false, true, false);
    row("lock", u"locksystem"_s, true, false, true, false);
    row("close", u"close"_s, true, false, true, false);
    row("close all", u"closeall"_s, true, false, true, false);
    row("exit", u"exit"_s, true, false, true, false);
    // Commands are matched exactly, like form types. "Exit" is still an identifier, but it is
    // neither a command nor reserved.
    row("command in other case", u"Exit"_s, true, false, false, false);
    // The window's own parts and "main" are taken in any case.
    row("status bar", u"StatusBar1"_s, true, false, false, true);
    row("status bar lower case", u"statusbar1"_s, true, false, false, true);
    row("main menu", u"MainMenu1"_s, true, false, false, true);
    row("image list", u"ImageList1"_s, true, false, false, true);
    row("image", u"Image1"_s, true, false, false, true);
    row("popup menu", u"PopupMenu1"_s, true, false, false, true);
    row("design item", u"N1"_s, true, false, false, true);
    row("save layout item lower case", u"n3"_s, true, false, false, true);
    // N1 and n3 are reserved but N4 is not, so the reserved rule is a fixed set of names, not a
    // letter-plus-digits pattern.
    row("no such item", u"N4"_s, true, false, false, false);
    row("top-level parent", u"main"_s, true, false, false, true);
    row("top-level parent upper case", u"MAIN"_s, true, false, false, true);
    // These rows expect identifiers to start with a letter or underscore and hold no blank, dot,
    // non-ASCII or accented letter. Any of these makes all four predicates false.
    row("digit first", u"1abc"_s, false, false, false, false);
    row("blank inside", u"sales order"_s, false, false, false, false);
    row("owner prefix", u"dbo.x"_s, false, false, false, false);
    row("chinese", u"客戶"_s, false, false, false, false);
    row("letter with accent", u"caf\u00e9"_s, false, false, false, false);
    // A null QString stands for empty input. None of the predicates may match it.
    row("empty", QString(), false, false, false, false);
}

void TestCatalogRules::rules()
{
    QFETCH(QString, name);
    QFETCH(bool, identifier);
    QFETCH(bool, formType);
    QFETCH(bool, command);
    QFETCH(bool, reserved);
    // QCOMPARE returns on the first mismatch, so a failing row names the predicate that disagreed.
    QCOMPARE(CatalogRules::isIdentifier(name), identifier);
    QCOMPARE(CatalogRules::isFormType(name), formType);
    QCOMPARE(CatalogRules::isCommand(name), command);
    QCOMPARE(CatalogRules::isReserved(name), reserved);
}

QTEST_GUILESS_MAIN(TestCatalogRules)
#include "tst_catalogrules.moc"
