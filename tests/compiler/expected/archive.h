/*Archive: keeps a yearly copy of the guest book and reports on its shape.*/
