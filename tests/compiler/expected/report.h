/*Report: the lines of a basket and their sum, with a part that other pages share.
TnINCLUDE names its file from the working directory of the compile, not from this page:
compile from the repository's top directory, as run.sh does. report.log is the runtime
log of one request of this page, for tnprof and tncov.*/
/*Money: an amount as the pages print it, shared by every page that includes this part.*/
value Money( value amount );
value Line_Total( value line );
