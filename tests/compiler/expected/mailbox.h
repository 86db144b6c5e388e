/*Mailbox: forwards new mail, imports a price list, pays by card and logs the run.*/
