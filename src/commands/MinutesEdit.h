#pragma once
// The minutes edit of the timed commands. Its MinutesField is always exactly
// five characters: the digits as entered, every empty place a space; the
// program sets it right-aligned ("    5"). The text is sent unchanged.
#include <QLineEdit>

class MinutesEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MinutesEdit(QWidget* parent = nullptr);
    // Five ASCII bytes, as they go on the wire.
    QByteArray MinutesField() const;
    // Right-aligned: 5 becomes "    5".
    void setMinutes(int minutes);
};
