/* Declares Line_Total, which takes a price and a quantity, both as values. */
value Line_Total( value price, value quantity );
