/*
 * Joins a QWidget with BaseFormBehaviour, passing the widget itself as the behaviour's window,
 * then names it.
 */
#include "window/baseform.h"

Tf_baseform::Tf_baseform(QWidget *parent)
    : QWidget(parent), BaseFormBehaviour(this)
{
    setObjectName(QStringLiteral("f_baseform"));
}

Tf_baseform::~Tf_baseform() = default;
