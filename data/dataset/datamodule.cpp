/*
 * Builds the program's shared data module: one Connection and six Datasets on it, all owned by the
 * module as their QObject parent. Each gets an object name, and four get a table name. data_con is
 * declared first in the class, so it is built before the datasets that take it. The destructor
 * clears the global DataModule1 only when it points to this instance.
 */
#include "dataset/datamodule.h"

#include "sql/connection.h"
#include "dataset/dataset.h"

TDataModule1 *DataModule1 = nullptr;

TDataModule1::TDataModule1(QObject *parent)
    : QObject(parent),
      data_con(new Connection(this)),
      sys_groupop(new Dataset(data_con, this)),
      sys_lanagle(new Dataset(data_con, this)),
      sys_formcontrol(new Dataset(data_con, this)),
      menuitem(new Dataset(data_con, this)),
      sys_detail(new Dataset(data_con, this)),
      sys_user(new Dataset(data_con, this))
{
    setObjectName(QStringLiteral("DataModule1"));
    data_con->setObjectName(QStringLiteral("data_con"));
    sys_groupop->setObjectName(QStringLiteral("sys_groupop"));
    sys_lanagle->setObjectName(QStringLiteral("sys_lanagle"));
    sys_lanagle->setTableName(QStringLiteral("sys_langle"));
    sys_formcontrol->setObjectName(QStringLiteral("sys_formcontrol"));
    sys_formcontrol->setTableName(QStringLiteral("sys_formcontrol"));
    menuitem->setObjectName(QStringLiteral("menuitem"));
    menuitem->setTableName(QStringLiteral("sys_menuitem"));
    sys_detail->setObjectName(QStringLiteral("sys_detail"));
    sys_detail->setTableName(QStringLiteral("sys_detailform"));
    sys_user->setObjectName(QStringLiteral("sys_user"));
}

TDataModule1::~TDataModule1()
{
    if (DataModule1 == this)
        DataModule1 = nullptr;
}
