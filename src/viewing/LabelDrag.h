#pragma once
// The seat caption of a full-screen view can be dragged out of the teacher's
// way: press on it, move, release.
#include <QObject>

class QWidget;

namespace viewing {

class LabelDrag : public QObject {
public:
    // Filters the label's mouse events; lives as the label's child.
    explicit LabelDrag(QWidget* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* label_;
    bool dragging_ = false;
};

} // namespace viewing
