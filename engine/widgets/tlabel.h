#pragma once

#include <QLabel>

/// Generated caption label ("TLabel"): fixed size, text aligned left. Its
/// buddy is the control it captions, whose accessible name it gives.
class TLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);

    /// Makes this label the caption of \a control: buddy and accessible name.
    void caption(QWidget *control);
};
