/*
 * Reads laid-out pages back as text; only ops that have an item, and whose item is textual, count.
 */
#include "reports/rendereddocument.h"

QStringList RenderedDocument::texts(int page) const
{
    QStringList list;
    // value() gives an empty page for an out-of-range index, so the list is then empty.
    for (const Op &op : pages.value(page).ops) {
        if (op.item && op.item->isTextual())
            list.append(op.text);
    }
    return list;
}

const RenderedDocument::Op *RenderedDocument::find(int page, const QString &text) const
{
    if (page < 0 || page >= pages.size())
        return nullptr;
    for (const Op &op : pages.at(page).ops) {
        if (op.item && op.item->isTextual() && op.text == text)
            return &op;
    }
    return nullptr;
}
