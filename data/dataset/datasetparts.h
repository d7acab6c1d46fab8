#pragma once

#include "dataset/dataset.h"
#include "dataset/dataseteditbuffer.h"
#include "dataset/datasethandlers.h"
#include "dataset/datasetlink.h"
#include "dataset/datasetstatement.h"
#include "dataset/datasettable.h"
#include "dataset/datasetview.h"
#include "dataset/detailondemand.h"
#include "dataset/heldwrites.h"

#include <QPointer>

class DataSource;

/// What a Dataset is made of; seen only by the dataset's own sources.
struct Dataset::Parts
{
    QPointer<Connection> connection;
    DatasetStatement statement;
    DatasetTable table;
    DatasetEditBuffer buffer;
    DatasetView view;
    DatasetLink link;
    DatasetHandlers handlers;
    DetailOnDemand onDemand; ///< reading only the lines of the documents visited
    HeldWrites held{table, link}; ///< posted rows kept on the client (Dataset::setHoldWrites)
    QList<QPointer<DataSource>> sources; ///< whose pending edits updateRecord() collects
    State state = State::Inactive;
    bool readOnly = false;
    int returnRow = -1; ///< row id current before an insert: where a dropped new row returns to
    bool removing = false; ///< a row is being announced as removed (rowAboutToBeRemoved)
};
