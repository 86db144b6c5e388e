/* Declares Price_Line, taking label and amount as values and total as a variable. */
value Price_Line( value label, value amount, variable total );
