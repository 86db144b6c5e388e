/*Guest book: lists the entries of a dBASE table and takes a new one.*/
