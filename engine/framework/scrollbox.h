#pragma once

#include <QScrollArea>

/// The container of generated controls: a scroll area whose inner widget
/// (container()) is the parent of every label and editor. Layout rows name the
/// container by this box's objectName ("ScrollBox1").
///
/// The inner widget grows with its controls, so controls placed far right or
/// low are reached by scrolling. In design mode the box is a dock site: a
/// control dragged over it is taken in (see LayoutDesigner).
class ScrollBox : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollBox(QWidget *parent = nullptr);

    /// The parent of the generated controls.
    QWidget *container() const { return m_container; }
    /// The name saved as the controls' parent.
    QString containerName() const { return objectName(); }
    /// Width in pixels that the generators lay out in.
    int containerWidth() const;

    /// Paints the box and its controls' background.
    void setColour(const QColor &colour);

    /// Design mode: controls dropped over the box are taken in.
    bool isDockSite() const { return m_dockSite; }
    void setDockSite(bool on) { m_dockSite = on; }

    /// The box in design mode under global point \a pos, or null.
    static ScrollBox *dockSiteAt(const QPoint &globalPos, const QWidget *ignore = nullptr);

    /// Makes the inner widget large enough for every control.
    void fitContent();

    /// The ScrollBox whose container is \a widget, or null.
    static ScrollBox *ofContainer(const QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_container;
    bool m_dockSite = false;
};
