#pragma once

#include "window/baseformbehaviour.h"

#include <QWidget>

/// The plain base window of the program (setup, login, data forms, record
/// picker): a QWidget carrying BaseFormBehaviour. See baseformbehaviour.h for
/// the creation, show, key and close steps, the defaults and modal use.
///
/// Dialogs built on it run modally with showModal():
/// \code
///   auto *login = createForm<Tf_login>();
///   if (login->showModal() != BaseFormBehaviour::mrOk) ...
/// \endcode
class Tf_baseform : public QWidget, public BaseFormBehaviour
{
    Q_OBJECT
public:
    explicit Tf_baseform(QWidget *parent = nullptr);
    ~Tf_baseform() override;
};
