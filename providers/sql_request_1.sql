SELECT t.transfer_id, t.amount, t.commissum, t.transfer_type, t.CURRENCY_ID,
       c.currency_sname, country_from.COUNTRY_NAME,
       t.SENDER_FIRSTNAME, t.SENDER_MIDDLENAME, t.SENDER_LASTNAME,
       country_to.COUNTRY_NAME,
       t.RECEIVER_FIRSTNAME, t.RECEIVER_MIDDLENAME, t.RECEIVER_LASTNAME,
       t.ALTER_CONTROL, t.TRANSFER_DATE
FROM TRANSFER t
LEFT JOIN CURRENCY c ON c.CURRENCY_ID = t.CURRENCY_ID
LEFT JOIN bank bank_from ON bank_from.bank_id = t.bankfrom
LEFT JOIN REGION region_from ON region_from.REGION_ID = bank_from.region_id
LEFT JOIN COUNTRY country_from ON country_from.ID = region_from.country_id
LEFT JOIN bank bank_to ON bank_to.bank_id = t.bankto
LEFT JOIN REGION region_to ON region_to.REGION_ID = bank_to.region_id
LEFT JOIN COUNTRY country_to ON country_to.ID = region_to.country_id
WHERE t.transfer_id=:id
