/*
 * Sets up the database, catalog, optional business tables and an offscreen form with a scroll box,
 * data set and data source. open() creates the global DataModule1 first, since con() dereferences
 * it, and close() frees the form before the data module. Tests call open before anything else and
 * close at the end; count() reads one integer from a query.
 */
#pragma once

#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "dataset/datamodule.h"
#include "dataset/datasource.h"
#include "framework/scrollbox.h"
#include "testdb.h"

#include <QWidget>
#include <memory>

/// A catalog and a small business table on a fresh database, with a form
/// holding one scroll box (the container) 777 pixels wide, shown offscreen.
struct LayoutFixture
{
    TestDb db;
    std::unique_ptr<QWidget> form;
    ScrollBox *box = nullptr;
    Dataset *table = nullptr;
    DataSource *source = nullptr;

    Connection &con() { return *DataModule1->data_con; }

    void open(const QString &backend, const QString &businessDdl)
    {
        // Must come before con() on the next line, which reads data_con through DataModule1.
        DataModule1 = new TDataModule1;
        db.open(con(), backend);
        CatalogSchema::create(con(), false);
        // An empty DDL string skips the script, leaving only the catalog tables.
        if (!businessDdl.isEmpty())
            TestDb::runScript(con(), businessDdl);
        form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("sales"));
        box = new ScrollBox(form.get());
        box->setObjectName(QStringLiteral("ScrollBox1"));
        box->setGeometry(0, 0, 777, 400);
        table = new Dataset(&con(), form.get());
        source = new DataSource(table, form.get());
        source->setObjectName(QStringLiteral("DataSource1"));
        form->resize(777, 400);
        form->show();
    }

    void close()
    {
        // The form goes first: the data set and data source are its children and were built on
        // &con(), which the data module owns.
        form.reset();
        delete DataModule1;
        DataModule1 = nullptr;
    }

    int count(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = con().execute(sql, values);
        // Gives -1 when the query returns no row, so a missing result is told apart from a count
        // of 0.
        return q.next() ? q.value(0).toInt() : -1;
    }
};
