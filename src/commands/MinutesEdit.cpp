/*
 * Limits the minutes text to five digits or spaces and produces the fixed five-byte field.
 */
#include "MinutesEdit.h"

#include <QRegularExpressionValidator>

MinutesEdit::MinutesEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(5);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,5}")), this));
    setMinutes(5);
}

QByteArray MinutesEdit::MinutesField() const {
    // Pads on the right, e.g. typed "12" gives "12   ".
    return text().toLatin1().leftJustified(5, ' ', true);
}

void MinutesEdit::setMinutes(int minutes) {
    // With truncation, 123456 would become "12345".
    setText(QString::number(minutes).rightJustified(5, QLatin1Char(' '), true));
}
