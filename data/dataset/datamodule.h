#pragma once

#include <QObject>

class Connection;
class Dataset;

/// The shared data components of the program: the one connection and the
/// catalog datasets that several windows use. It has no behaviour of its own;
/// it lives in the data library so that every layer reaches the same
/// connection, and the entry point creates the single instance at start.
class TDataModule1 : public QObject
{
    Q_OBJECT
public:
    explicit TDataModule1(QObject *parent = nullptr);
    ~TDataModule1() override;

    Connection *data_con;       ///< the connection, closed at creation
    Dataset *sys_groupop;       ///< query the program itself leaves unused: rights are read through the catalog library
    Dataset *sys_lanagle;       ///< table sys_langle: the caption dictionary
    Dataset *sys_formcontrol;   ///< table sys_formcontrol: saved layouts
    Dataset *menuitem;          ///< table sys_menuitem
    Dataset *sys_detail;        ///< table sys_detailform
    Dataset *sys_user;          ///< query the program itself leaves unused: passwords are written through the catalog library
};

/// The single instance, created by the entry point (null before and after).
extern TDataModule1 *DataModule1;
