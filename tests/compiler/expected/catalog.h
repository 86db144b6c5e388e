/*Catalog: shows the products of a category with localized headings.*/
value Shelf_Price( variable product, value rate );
